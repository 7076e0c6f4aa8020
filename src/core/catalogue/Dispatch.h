#pragma once

#include <filesystem>

#include "Catalogue.h"
#include "ImagePage.h"
#include "Notifier.h"
#include "WebView.h"

namespace nimbrel {

// What choosing an entry needs of the world around it.
struct ChoiceContext {
    const EndpointTable& Endpoints;
    std::filesystem::path AppDirectory;
    ImagePageFile& ImagePage;
    WebView& View;
    Notifier& Messages;
    const ProductTable& Products = BuiltInProducts();
};

// Shows the entry as its kind says. Submenus have nothing to show.
void ChooseEntry(const CatalogueEntry& entry, const ChoiceContext& context);

}  // namespace nimbrel
