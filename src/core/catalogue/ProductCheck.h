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

enum class CheckStatus { Ok, Moved, Gone, Error, NotImage, NoAnswer, Refused, UnknownHost, Tls, BlockedPort, Missing };

// "ok", "moved", "gone", "error", "not-image", "no-answer", "refused",
// "unknown-host", "tls", "blocked-port", "missing".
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
enum class CheckFailure { None, TimedOut, Refused, UnknownHost, Tls, BlockedPort, Missing, Other };
struct CheckAnswer {
    CheckFailure Failure = CheckFailure::None;
    std::string Why = {};        // the failure in words, for the table
    int Http = 0;                // the last status code, 0 when none came
    std::string FinalAddress = {};  // where the last answer came from
    std::string ContentType = {};   // without its parameters
    std::string FirstBytes = {};    // the start of the body, to tell an image
    long Milliseconds = 0;
};

// True for an image type, or for a body that begins as an image does when
// the type says nothing (none, or application/octet-stream).
bool LooksLikeImage(std::string_view contentType, std::string_view firstBytes);

CheckStatus StatusOf(const ProductToCheck& product, const CheckAnswer& answer);

struct CheckResult {
    ProductToCheck Product;
    CheckAnswer Answer;
    CheckStatus Status;
};

// "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\tsource\n" and one line per entry.
std::string TsvHeader();
std::string TsvLine(const CheckResult& result);
// For a terminal: the entries grouped by menu in aligned columns, then one
// line per status that occurred.
std::string CheckTable(const std::vector<CheckResult>& results);
// The product settings lines that point every moved entry at its new
// address, under the group header; "" when nothing moved.
std::string SuggestedSettings(const std::vector<CheckResult>& results);
// 0 when every entry is ok or moved, 1 otherwise.
int CheckExitStatus(const std::vector<CheckResult>& results);

}  // namespace nimbrel
