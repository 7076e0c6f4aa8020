#include "Products.h"

#include "Catalogue.h"
#include "Endpoints.h"

namespace nimbrel {
namespace {

constexpr SettingsWords ProductWords = {
    "product settings", "product settings file", "products", "EntryName=address", "the built-in addresses are used",
    "keeps its built-in address", "keep their built-in addresses", "address",
};

// An address longer than any product's is a mistake, not a product.
constexpr std::size_t MaxAddressLength = 2048;

bool IsAddressCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return false;  // controls, blanks and unencoded non-ASCII
    switch (c) {
    case '"': case '\'': case '<': case '>': case '\\': case '`':
        return false;
    default:
        return true;
    }
}

std::string_view WithoutScheme(std::string_view address) {
    const auto startsWith = [&address](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if ((address[i] | 0x20) != prefix[i]) return false;  // prefixes are lower case and ':' '/' survive
        return true;
    };
    if (startsWith("http://")) return address.substr(7);
    if (startsWith("https://")) return address.substr(8);
    return {};
}

}  // namespace

const std::string* ProductTable::Address(std::string_view name) const {
    const auto found = addresses_.find(name);
    return found == addresses_.end() ? nullptr : &found->second;
}

void ProductTable::Override(std::string_view name, std::string address) {
    addresses_.insert_or_assign(std::string(name), std::move(address));
}

const ProductTable& BuiltInProducts() {
    static const ProductTable none;
    return none;
}

bool IsProductAddress(std::string_view address) { return WhyNotAProductAddress(address).empty(); }

std::string WhyNotAProductAddress(std::string_view address) {
    if (address.size() > MaxAddressLength) return "it is longer than " + std::to_string(MaxAddressLength) + " characters";
    const std::string_view rest = WithoutScheme(address);
    if (rest.empty()) return "it is not an http:// or https:// address with a host";
    for (char c : rest)
        if (!IsAddressCharacter(c))
            return "it holds a blank, a quote, <, >, a backslash, a control or a non-ASCII character";
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (!IsHostName(authority)) return "its host is not a host name with an optional port";
    return {};
}

std::vector<SettingsProblem> ApplyProductSettings(std::string_view text, ProductTable& table) {
    const auto webEntry = [](std::string_view name) {
        const CatalogueEntry* entry = FindEntry(name);
        return entry && (entry->Kind == Kind::Link || entry->Kind == Kind::ImagePage);
    };
    return WalkSettingsLines(text, ProductWords, webEntry, [&](const SettingsLine& line) -> std::string {
        const CatalogueEntry* entry = FindEntry(line.Key);
        if (!entry) return "unknown entry \"" + QuotedSettingsText(line.Key) + "\"";
        if (!webEntry(line.Key))
            return std::string(line.Key) + " opens a page kept beside the program; it has no address to change";
        if (!IsProductAddress(line.Value))
            return "\"" + QuotedSettingsText(line.Value) + "\" is not a web address for " + std::string(line.Key) +
                   " (http:// or https://, a host name, then a path without blanks, quotes, < or >)";
        table.Override(line.Key, std::string(line.Value));
        return {};
    });
}

std::string LoadProductSettings(const std::string& path, ProductTable& table) {
    const SettingsFileText file = ReadSettingsFile(path, ProductWords);
    if (!file.Read) return file.Message;
    return DescribeSettingsProblems(ProductWords, path, ApplyProductSettings(file.Text, table));
}

std::string ProductSettingLine(std::string_view name, std::string_view address) {
    return std::string(name) + "=" + std::string(address);
}

}  // namespace nimbrel
