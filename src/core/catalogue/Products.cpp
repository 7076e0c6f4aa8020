#include "Products.h"

#include "Catalogue.h"
#include "Endpoints.h"

#include <algorithm>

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

const ProductTable::Moved* ProductTable::Updated(std::string_view name) const {
    const auto found = updated_.find(name);
    return found == updated_.end() ? nullptr : &found->second;
}

void ProductTable::Update(std::string_view name, Endpoint key, std::string path) {
    updated_.insert_or_assign(std::string(name), Moved{key, std::move(path)});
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

namespace {

bool IsWebEntry(std::string_view name) {
    const CatalogueEntry* entry = FindEntry(name);
    return entry && (entry->Kind == Kind::Link || entry->Kind == Kind::ImagePage);
}

// Why a product line cannot be used, or "".
std::string ProductLineProblem(const SettingsLine& line) {
    if (!FindEntry(line.Key)) return "unknown entry \"" + QuotedSettingsText(line.Key) + "\"";
    if (!IsWebEntry(line.Key))
        return std::string(line.Key) + " opens a page kept beside the program; it has no address to change";
    if (!IsProductAddress(line.Value))
        return "\"" + QuotedSettingsText(line.Value) + "\" is not a web address for " + std::string(line.Key) +
               " (http:// or https://, a host name, then a path without blanks, quotes, < or >)";
    return {};
}

}  // namespace

std::vector<SettingsProblem> ApplyProductSettings(std::string_view text, ProductTable& table) {
    return WalkSettingsLines(text, ProductWords, IsWebEntry, [&](const SettingsLine& line) -> std::string {
        if (std::string problem = ProductLineProblem(line); !problem.empty()) return problem;
        table.Override(line.Key, std::string(line.Value));
        return {};
    });
}

std::vector<SettingsProblem> ApplyProductUpdate(std::string_view text, const EndpointTable& endpoints,
                                                ProductTable& table) {
    // The update's lines are checked as a person's are, then bound to the
    // endpoint whose host they name.
    return WalkSettingsLines(text, ProductWords, IsWebEntry, [&](const SettingsLine& line) -> std::string {
        if (std::string problem = ProductLineProblem(line); !problem.empty()) return problem;
        const std::string_view rest = WithoutScheme(line.Value);
        const bool https = rest.size() + 8 == line.Value.size();  // "https://" is the longer scheme
        const std::size_t pathStart = std::min(rest.find_first_of("/?#"), rest.size());
        const std::string_view host = rest.substr(0, pathStart);
        const auto key = endpoints.KeyOfHost(host);
        if (!key)
            return "no endpoint has the host " + QuotedSettingsText(host) + " of " + std::string(line.Key) +
                   "'s address; a new host needs an endpoint key of its own";
        if (endpoints.Https(*key) != https)
            return std::string(line.Key) + "'s address is " + (https ? "https" : "http") + " but the endpoint " +
                   std::string(EndpointName(*key)) + " is " + (https ? "http" : "https") +
                   "; the scheme is the endpoint's";
        table.Update(line.Key, *key, std::string(rest.substr(pathStart)));
        return {};
    });
}

std::string LoadCatalogueSettings(const CatalogueSettingsFiles& files, EndpointTable& endpoints,
                                  ProductTable& products) {
    std::string message;
    const auto add = [&message](const std::string& problems) {
        if (problems.empty()) return;
        if (!message.empty()) message += "\n\n";
        message += problems;
    };
    if (!files.UpdateEndpoints.empty())
        add(LoadEndpointSettings(files.UpdateEndpoints, endpoints, SettingSource::Update));
    if (!files.UpdateProducts.empty()) {
        const SettingsFileText file = ReadSettingsFile(files.UpdateProducts, ProductWords);
        add(file.Read ? DescribeSettingsProblems(ProductWords, files.UpdateProducts,
                                                 ApplyProductUpdate(file.Text, endpoints, products))
                      : file.Message);
    }
    if (!files.Endpoints.empty()) add(LoadEndpointSettings(files.Endpoints, endpoints));
    if (!files.Products.empty()) add(LoadProductSettings(files.Products, products));
    return message;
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
