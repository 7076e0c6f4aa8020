#include "ProductCheck.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace nimbrel {
namespace {

constexpr std::array<std::string_view, 13> StatusNames = {
    "ok", "moved", "gone", "error", "not-image", "no-answer", "refused", "unknown-host", "no-route", "tls",
    "blocked-port", "missing", "not-checked",
};

// What each status means, for the summary a person reads.
constexpr std::array<std::string_view, StatusNames.size()> StatusMeanings = {
    "answered",
    "answered at another address (--suggest gives the lines for products.ini)",
    "the server has no such page any more (404 or 410)",
    "the server answered with an error, or the exchange broke off (the reason is given)",
    "an image entry that answered with something else",
    "no answer in time",
    "nothing listens at that address",
    "the host name is not known",
    "no way to that host: the network is down or has no route there",
    "the server's certificate was refused",
    "a port the engine never connects to",
    "a local page that is not on disk",
    "not asked: the check's time ran out first",
};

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

namespace {

// The first bytes of the image formats a web view shows.
bool BeginsAsAnImage(std::string_view bytes) {
    for (std::string_view magic : {std::string_view("\x89PNG\r\n\x1a\n"), std::string_view("GIF87a"),
                                   std::string_view("GIF89a"), std::string_view("\xff\xd8\xff"),
                                   std::string_view("II*\0", 4), std::string_view("MM\0*", 4),
                                   std::string_view("\0\0\1\0", 4), std::string_view("BM")})
        if (StartsWith(bytes, magic)) return true;
    if (StartsWith(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return true;
    // AVIF and HEIF: an ISO media box "ftyp" with an image brand.
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp")
        for (std::string_view brand : {"avif", "avis", "heic", "heix", "mif1"})
            if (bytes.substr(8, 4) == brand) return true;
    return false;
}

// Markup: a page (or an error page) where an image was expected.
bool BeginsAsMarkup(std::string_view bytes) {
    if (StartsWith(bytes, "\xef\xbb\xbf")) bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

std::string Described(const CheckFailure failure) {
    switch (failure) {
    case CheckFailure::TimedOut: return "no answer in time";
    case CheckFailure::Refused: return "the connection was refused";
    case CheckFailure::UnknownHost: return "the host name is not known";
    case CheckFailure::NoRoute: return "no route to the host";
    case CheckFailure::Tls: return "the certificate was refused";
    case CheckFailure::BlockedPort: return "a port the engine never connects to";
    case CheckFailure::Missing: return "not on disk";
    case CheckFailure::NotAsked: return "not asked: the check's time ran out first";
    case CheckFailure::Other: return "the exchange failed";
    case CheckFailure::None: break;
    }
    return {};
}

}  // namespace

std::string WhyNotAnImage(std::string_view contentType, std::string_view firstBytes) {
    if (BeginsAsAnImage(firstBytes)) return {};
    const bool imageType = StartsWith(contentType, "image/");
    if (contentType == "image/svg+xml") {
        if (BeginsAsMarkup(firstBytes)) return {};
    } else if (imageType && !firstBytes.empty() && !BeginsAsMarkup(firstBytes)) {
        return {};  // a format of its own: the type is believed
    }
    const std::string type = contentType.empty() ? "no type" : "type " + std::string(contentType);
    if (firstBytes.empty()) return type + " and an empty body";
    if (BeginsAsMarkup(firstBytes)) return type + ", and the body begins as a page (<)";
    return type + ", and the body does not begin as an image";
}

Verdict Judge(const ProductToCheck& product, const CheckAnswer& answer) {
    const auto why = [&answer] { return answer.Why.empty() ? Described(answer.Failure) : answer.Why; };
    switch (answer.Failure) {
    case CheckFailure::TimedOut: return {CheckStatus::NoAnswer, why()};
    case CheckFailure::Refused: return {CheckStatus::Refused, why()};
    case CheckFailure::UnknownHost: return {CheckStatus::UnknownHost, why()};
    case CheckFailure::NoRoute: return {CheckStatus::NoRoute, why()};
    case CheckFailure::Tls: return {CheckStatus::Tls, why()};
    case CheckFailure::BlockedPort: return {CheckStatus::BlockedPort, why()};
    case CheckFailure::Missing: return {CheckStatus::Missing, why()};
    case CheckFailure::NotAsked: return {CheckStatus::NotChecked, why()};
    case CheckFailure::Other: return {CheckStatus::Error, why()};
    case CheckFailure::None: break;
    }
    if (product.Local) return {CheckStatus::Ok, {}};
    if (answer.Http == 404 || answer.Http == 410) return {CheckStatus::Gone, "HTTP " + std::to_string(answer.Http)};
    if (answer.Http >= 300)  // 4xx, 5xx, and a redirect that led nowhere
        return {CheckStatus::Error, "HTTP " + std::to_string(answer.Http) + (answer.Http < 400 ? " without a Location" : "")};
    if (product.Image) {
        std::string notImage = WhyNotAnImage(answer.ContentType, answer.FirstBytes);
        // Too few bytes came to tell, and the type alone is not believed for them.
        if (answer.BodyStalled && !BeginsAsAnImage(answer.FirstBytes) && !BeginsAsMarkup(answer.FirstBytes))
            return {CheckStatus::NoAnswer, "the body stopped after " + std::to_string(answer.FirstBytes.size()) +
                                               " bytes, too few to tell an image"};
        if (!notImage.empty()) return {CheckStatus::NotImage, std::move(notImage)};
    }
    if (!answer.FinalAddress.empty() && answer.FinalAddress != product.Address) return {CheckStatus::Moved, {}};
    return {CheckStatus::Ok, {}};
}

CheckStatus StatusOf(const ProductToCheck& product, const CheckAnswer& answer) { return Judge(product, answer).Status; }

std::string Printable(std::string_view text) {
    static constexpr std::string_view Replacement = "\xef\xbf\xbd";
    std::string clean;
    clean.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\t' || byte == '\n' || byte == '\r') {
            clean += ' ';
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7f) {
            clean += Replacement;
            ++i;
            continue;
        }
        if (byte < 0x80) {
            clean += static_cast<char>(byte);
            ++i;
            continue;
        }
        // One UTF-8 sequence, in its shortest form; C1 controls (an escape
        // by another name) and the marks that reorder text go too.
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
        char32_t point = length == 4 ? byte & 0x07u : length == 3 ? byte & 0x0fu : byte & 0x1fu;
        bool valid = length > 0 && byte <= 0xf4 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            point = (point << 6) | (next & 0x3fu);
        }
        valid = valid && !(length == 3 && point < 0x800) && !(length == 4 && (point < 0x10000 || point > 0x10ffff)) &&
                !(point >= 0xd800 && point <= 0xdfff);
        const bool control = point < 0xa0 || (point >= 0x202a && point <= 0x202e) ||
                             (point >= 0x2066 && point <= 0x2069) || point == 0x200e || point == 0x200f;
        if (!valid || control) {
            clean += Replacement;
            i += valid ? length : 1;
            continue;
        }
        clean.append(text.substr(i, length));
        i += length;
    }
    return clean;
}

namespace {

// The columns of the TSV, in order: a column is one row here.
struct TsvColumn {
    std::string_view Name;
    std::string (*Value)(const CheckResult&);
};

bool Elsewhere(const CheckResult& result) {
    return !result.Answer.FinalAddress.empty() && result.Answer.FinalAddress != result.Product.Address;
}

constexpr TsvColumn TsvColumns[] = {
    {"name", [](const CheckResult& r) { return std::string(r.Product.Entry->Name); }},
    {"caption", [](const CheckResult& r) { return std::string(r.Product.Entry->Caption); }},
    {"address", [](const CheckResult& r) { return r.Product.Address; }},
    {"status", [](const CheckResult& r) { return std::string(StatusName(r.Status)); }},
    {"http", [](const CheckResult& r) { return r.Answer.Http > 0 ? std::to_string(r.Answer.Http) : std::string(); }},
    {"final", [](const CheckResult& r) { return Elsewhere(r) ? r.Answer.FinalAddress : std::string(); }},
    {"type", [](const CheckResult& r) { return r.Answer.ContentType; }},
    {"ms", [](const CheckResult& r) { return std::to_string(r.Answer.Milliseconds); }},
    {"why", [](const CheckResult& r) { return r.Why; }},
    {"source", [](const CheckResult& r) { return std::string(AddressSourceName(r.Product.Source)); }},
};

}  // namespace

std::string TsvHeader() {
    std::string header;
    for (const TsvColumn& column : TsvColumns) header += std::string(header.empty() ? "" : "\t") + std::string(column.Name);
    return header + "\n";
}

std::string TsvLine(const CheckResult& result) {
    std::string line;
    for (const TsvColumn& column : TsvColumns) {
        if (&column != TsvColumns) line += '\t';
        line += Printable(column.Value(result));
    }
    return line + "\n";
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
        if (!result.Why.empty()) detail += " (" + result.Why + ")";
        const std::string columns[] = {
            Padded(Printable(result.Product.Entry->Caption), captionWidth),
            Padded(StatusName(result.Status), 12) + " " + Padded(answer.Http ? std::to_string(answer.Http) : "", 3),
            Padded(AddressSourceName(result.Product.Source), 13),
            Printable(detail),
        };
        for (const std::string& column : columns) table << "  " << column;
        table << "\n";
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
    for (const CheckResult& result : results) {
        if (result.Status != CheckStatus::Moved) continue;
        const std::string& address = result.Answer.FinalAddress;
        const std::string refused = WhyNotAProductAddress(address);
        if (refused.empty())
            lines += ProductSettingLine(result.Product.Entry->Name, address) + "\n";
        else
            lines += "# " + std::string(result.Product.Entry->Name) + " moved to " + Printable(address) +
                     ", which products.ini does not take: " + refused + "\n";
    }
    return lines.empty() ? lines : "[products]\n" + lines;
}

int CheckExitStatus(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results)
        if (result.Status != CheckStatus::Ok && result.Status != CheckStatus::Moved) return 1;
    return 0;
}

std::string ProgressLine(std::size_t done, std::size_t total, const std::vector<std::string>& waitingFor,
                         std::size_t width) {
    std::string line = "Checked " + std::to_string(done) + " of " + std::to_string(total) + " products";
    if (!waitingFor.empty()) {
        line += "; waiting for";
        for (std::size_t i = 0; i < waitingFor.size(); ++i) {
            const std::string host = " " + Printable(waitingFor[i]) + (i + 1 < waitingFor.size() ? "," : "");
            const std::string more = " and " + std::to_string(waitingFor.size() - i) + " more";
            const bool last = i + 1 == waitingFor.size();
            // The names that fit, and how many did not.
            if (Width(line) + Width(host) + (last ? 0 : Width(" and 99 more")) > width) {
                if (line.back() == ',') line.pop_back();
                line += more;
                break;
            }
            line += host;
        }
    }
    // A line narrower than the count alone is cut, a whole character at a time.
    while (Width(line) > width) {
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xc0) == 0x80) line.pop_back();
        if (!line.empty()) line.pop_back();
    }
    return line;
}

}  // namespace nimbrel
