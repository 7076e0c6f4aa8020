#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Endpoints.h"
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

    // Where the update of the catalogue moved the entry: an endpoint and a
    // path, so that the endpoint settings still reach it. A person's own
    // address for the entry wins over it.
    struct Moved {
        Endpoint Key;
        std::string Path;
    };
    const Moved* Updated(std::string_view name) const;
    void Update(std::string_view name, Endpoint key, std::string path);

private:
    std::map<std::string, std::string, std::less<>> addresses_;
    std::map<std::string, Moved, std::less<>> updated_;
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

// Reads the update's product file, of the same form, into the table. Each
// address must be on the host of an endpoint, in the scheme `endpoints` (as
// the update's own endpoint file left it) gives that endpoint: the entry is
// then formed from the endpoint and the rest of the address.
std::vector<SettingsProblem> ApplyProductUpdate(std::string_view text, const EndpointTable& endpoints,
                                                ProductTable& table);

// The four files that make the catalogue of a run, in the order they are
// laid over the built-in tables; an empty path is no file.
struct CatalogueSettingsFiles {
    std::string UpdateEndpoints;  // the system's update: endpoints
    std::string UpdateProducts;   // the system's update: products
    std::string Endpoints;        // the person's endpoints.ini
    std::string Products;         // the person's products.ini
};

// Reads every file into the tables, each over the ones before it, and
// returns one message for all their problems (a paragraph for each file
// with any), or "".
std::string LoadCatalogueSettings(const CatalogueSettingsFiles& files, EndpointTable& endpoints,
                                  ProductTable& products);

// The line of the product settings that points the entry at `address`.
std::string ProductSettingLine(std::string_view name, std::string_view address);

}  // namespace nimbrel
