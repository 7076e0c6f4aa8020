#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "SettingsText.h"

namespace nimbrel {

// The addresses a person has re-pointed catalogue entries to, by entry name:
// a host renamed or a path moved needs no new build. An entry keeps its
// kind and policy; an image-page entry still gets its page around the new
// image address.
class ProductTable {
public:
    // The address set for the entry, or nullptr when it keeps its own.
    const std::string* Address(std::string_view name) const;
    void Override(std::string_view name, std::string address);

private:
    std::map<std::string, std::string, std::less<>> addresses_;
};

// The table with nothing re-pointed.
const ProductTable& BuiltInProducts();

// An absolute http or https address whose host is a host name with an
// optional port, with no blank, quote, "<", ">", backslash or control
// character: the address goes as it is into the image page and the view.
bool IsProductAddress(std::string_view address);
// Why the address is not one, in words; "" when it is.
std::string WhyNotAProductAddress(std::string_view address);

// Reads the text of a product settings file (a key file with one group,
// [products], of EntryName=address lines) into the table. Only web entries
// (links and image pages) may be re-pointed; each bad line is returned.
std::vector<SettingsProblem> ApplyProductSettings(std::string_view text, ProductTable& table);

// Reads the file at `path` as the endpoint settings are read and returns the
// message for its problems, or "". A missing file is normal.
std::string LoadProductSettings(const std::string& path, ProductTable& table);

// The line of the product settings that points the entry at `address`.
std::string ProductSettingLine(std::string_view name, std::string_view address);

}  // namespace nimbrel
