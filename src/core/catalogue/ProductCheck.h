#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Catalogue.h"

namespace nimbrel {

// Whether each catalogue entry still answers, as a person with a network
// asks with `nimbrel --check-products`. The rules and the output are here;
// the requests are made in the platform layer.

enum class CheckStatus {
    Ok, Moved, Gone, Error, NotImage, NoAnswer, Refused, UnknownHost, NoRoute, Tls, BlockedPort, Missing, NotChecked
};

// "ok", "moved", "gone", "error", "not-image", "no-answer", "refused",
// "unknown-host", "no-route", "tls", "blocked-port", "missing", "not-checked".
std::string_view StatusName(CheckStatus status);

// One entry as it is to be asked for: exactly the address a menu choice
// opens (for an image-page entry the image itself), or for a local page its
// file on disk.
struct ProductToCheck {
    const CatalogueEntry* Entry;
    std::string_view Menu;  // the caption of its top-level menu
    std::string Address;
    bool Image = false;
    bool Local = false;
    AddressSource Source = AddressSource::BuiltIn;  // the layer of the catalogue the address comes from
};

// Every entry of the catalogue, the hidden one included, in menu order.
std::vector<ProductToCheck> ProductsToCheck(const EndpointTable& endpoints, const ProductTable& products,
                                            const std::filesystem::path& appDirectory);

// What the network (or the disk) said about one entry.
// NotAsked: the check's own time ran out before the product's turn.
enum class CheckFailure { None, TimedOut, Refused, UnknownHost, NoRoute, Tls, BlockedPort, Missing, NotAsked, Other };
struct CheckAnswer {
    CheckFailure Failure = CheckFailure::None;
    std::string Why = {};        // the failure in words
    int Http = 0;                // the last status code, 0 when none came
    std::string FinalAddress = {};  // where the last answer came from
    std::string ContentType = {};   // without its parameters
    std::string FirstBytes = {};    // the start of the body, to tell an image
    bool BodyStalled = false;       // the body stopped coming before FirstBytes could tell
    long Milliseconds = 0;
};

// How much of an image product's body is read: enough to tell an image
// from a page, and no more, so that an answer that never ends is judged too.
inline constexpr std::size_t BytesToTellAnImage = 32;

// Why an answer is not an image, or "" when it is one: its first bytes are
// an image format's, or its type says image and they are not a page's.
std::string WhyNotAnImage(std::string_view contentType, std::string_view firstBytes);

struct Verdict {
    CheckStatus Status;
    std::string Why;  // for a person: the failure, or what the answer held; "" for ok and moved
};
Verdict Judge(const ProductToCheck& product, const CheckAnswer& answer);
CheckStatus StatusOf(const ProductToCheck& product, const CheckAnswer& answer);

struct CheckResult {
    ProductToCheck Product;
    CheckAnswer Answer;
    CheckStatus Status;
    std::string Why = {};  // the verdict's
};

// Text that came from a server or a settings file, made safe to print: no
// control character, escape sequence or invalid UTF-8 gets through (each
// becomes U+FFFD), and a tab or line break becomes a blank.
std::string Printable(std::string_view text);

// "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\twhy\tsource\n" and one line per entry.
std::string TsvHeader();
std::string TsvLine(const CheckResult& result);
// For a terminal: the entries grouped by menu in aligned columns, then one
// line per status that occurred.
std::string CheckTable(const std::vector<CheckResult>& results);
// The product settings lines that point every moved entry at its new
// address, under the group header; a moved entry whose new address the
// settings would refuse gets a comment line that says so instead. "" when
// nothing moved.
std::string SuggestedSettings(const std::vector<CheckResult>& results);

// 0 when every entry is ok or moved, 1 otherwise.
int CheckExitStatus(const std::vector<CheckResult>& results);

// The progress line for a terminal, at most `width` characters: how many
// are done and the hosts still waited for.
std::string ProgressLine(std::size_t done, std::size_t total, const std::vector<std::string>& waitingFor,
                         std::size_t width);

}  // namespace nimbrel
