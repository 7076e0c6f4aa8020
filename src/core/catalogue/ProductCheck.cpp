#include "ProductCheck.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace nimbrel {
namespace {

constexpr std::array<std::string_view, 11> StatusNames = {
    "ok", "moved", "gone", "error", "not-image", "no-answer", "refused", "unknown-host", "tls", "blocked-port", "missing",
};

// What each status means, for the summary a person reads.
constexpr std::array<std::string_view, 11> StatusMeanings = {
    "answered",
    "answered at another address (--suggest gives the lines for products.ini)",
    "the server has no such page any more (404 or 410)",
    "the server answered with an error",
    "an image entry that answered with something else",
    "no answer in time",
    "nothing listens at that address",
    "the host name is not known",
    "the server's certificate was refused",
    "a port the engine never connects to",
    "a local page that is not on disk",
};

// A field of a TSV line holds no tab and no line break.
std::string Field(std::string_view text) {
    std::string field(text);
    std::replace_if(field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return field;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Characters, not bytes: captions hold "ñ".
std::size_t Width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    for (std::size_t shown = Width(text); shown < width; ++shown) padded += ' ';
    return padded;
}

}  // namespace

std::string_view StatusName(CheckStatus status) { return StatusNames.at(static_cast<std::size_t>(status)); }

std::vector<ProductToCheck> ProductsToCheck(const EndpointTable& endpoints, const ProductTable& products,
                                            const std::filesystem::path& appDirectory) {
    std::vector<ProductToCheck> list;
    for (const TopMenu& menu : ProductMenus())
        for (const CatalogueEntry& row : menu.Rows) {
            if (row.IsSubmenu()) continue;
            std::string address = AddressOf(row, endpoints, appDirectory, products);
            const bool local = row.Kind == Kind::LocalPage;
            // The view opens an address without a scheme as http.
            if (!local && !HasScheme(address)) address = "http://" + address;
            list.push_back({&row, menu.Caption, std::move(address), row.Kind == Kind::ImagePage, local,
                            AddressSourceOf(row, endpoints, products)});
        }
    return list;
}

bool LooksLikeImage(std::string_view contentType, std::string_view firstBytes) {
    if (StartsWith(contentType, "image/")) return true;
    if (!contentType.empty() && contentType != "application/octet-stream") return false;
    for (std::string_view magic : {std::string_view("\x89PNG\r\n\x1a\n"), std::string_view("GIF87a"),
                                   std::string_view("GIF89a"), std::string_view("\xff\xd8\xff"), std::string_view("BM")})
        if (StartsWith(firstBytes, magic)) return true;
    return StartsWith(firstBytes, "RIFF") && firstBytes.size() >= 12 && firstBytes.substr(8, 4) == "WEBP";
}

CheckStatus StatusOf(const ProductToCheck& product, const CheckAnswer& answer) {
    switch (answer.Failure) {
    case CheckFailure::TimedOut: return CheckStatus::NoAnswer;
    case CheckFailure::Refused: return CheckStatus::Refused;
    case CheckFailure::UnknownHost: return CheckStatus::UnknownHost;
    case CheckFailure::Tls: return CheckStatus::Tls;
    case CheckFailure::BlockedPort: return CheckStatus::BlockedPort;
    case CheckFailure::Missing: return CheckStatus::Missing;
    case CheckFailure::Other: return CheckStatus::Error;
    case CheckFailure::None: break;
    }
    if (product.Local) return CheckStatus::Ok;
    if (answer.Http == 404 || answer.Http == 410) return CheckStatus::Gone;
    if (answer.Http >= 300) return CheckStatus::Error;  // 4xx, 5xx, and a redirect that led nowhere
    if (product.Image && !LooksLikeImage(answer.ContentType, answer.FirstBytes)) return CheckStatus::NotImage;
    if (!answer.FinalAddress.empty() && answer.FinalAddress != product.Address) return CheckStatus::Moved;
    return CheckStatus::Ok;
}

std::string TsvHeader() { return "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\tsource\n"; }

std::string TsvLine(const CheckResult& result) {
    const CheckAnswer& answer = result.Answer;
    const bool elsewhere = !answer.FinalAddress.empty() && answer.FinalAddress != result.Product.Address;
    std::ostringstream line;
    line << Field(result.Product.Entry->Name) << '\t' << Field(result.Product.Entry->Caption) << '\t'
         << Field(result.Product.Address) << '\t' << StatusName(result.Status) << '\t'
         << (answer.Http > 0 ? std::to_string(answer.Http) : "") << '\t' << (elsewhere ? Field(answer.FinalAddress) : "")
         << '\t' << Field(answer.ContentType) << '\t' << answer.Milliseconds << '\t'
         << AddressSourceName(result.Product.Source) << '\n';
    return line.str();
}

std::string CheckTable(const std::vector<CheckResult>& results) {
    std::size_t captionWidth = 0;
    for (const CheckResult& result : results) captionWidth = std::max(captionWidth, Width(result.Product.Entry->Caption));
    std::ostringstream table;
    std::string_view menu;
    std::array<int, StatusNames.size()> counts{};
    for (const CheckResult& result : results) {
        if (result.Product.Menu != menu) {
            menu = result.Product.Menu;
            table << (table.tellp() > 0 ? "\n" : "") << menu << "\n";
        }
        ++counts[static_cast<std::size_t>(result.Status)];
        const CheckAnswer& answer = result.Answer;
        std::string detail = result.Status == CheckStatus::Moved ? "-> " + answer.FinalAddress : result.Product.Address;
        if (!answer.Why.empty() && result.Status != CheckStatus::Ok) detail += " (" + answer.Why + ")";
        table << "  " << Padded(result.Product.Entry->Caption, captionWidth) << "  "
              << Padded(StatusName(result.Status), 12) << " " << Padded(answer.Http ? std::to_string(answer.Http) : "", 3)
              << "  " << Padded(AddressSourceName(result.Product.Source), 13) << "  " << detail << "\n";
    }
    table << "\n";
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            table << Padded(std::to_string(counts[i]), 4) << " " << Padded(StatusNames[i], 12) << " "
                  << StatusMeanings[i] << "\n";
    return table.str();
}

std::string SuggestedSettings(const std::vector<CheckResult>& results) {
    std::string lines;
    for (const CheckResult& result : results)
        if (result.Status == CheckStatus::Moved && IsProductAddress(result.Answer.FinalAddress))
            lines += ProductSettingLine(result.Product.Entry->Name, result.Answer.FinalAddress) + "\n";
    return lines.empty() ? lines : "[products]\n" + lines;
}

int CheckExitStatus(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results)
        if (result.Status != CheckStatus::Ok && result.Status != CheckStatus::Moved) return 1;
    return 0;
}

}  // namespace nimbrel
