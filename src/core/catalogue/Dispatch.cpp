#include "Dispatch.h"

#include "ImagePage.h"
#include "Texts.h"

namespace nimbrel {

void ChooseEntry(const CatalogueEntry& entry, const ChoiceContext& context) {
    const std::string address = AddressOf(entry, context.Endpoints, context.AppDirectory, context.Products);
    switch (entry.Kind) {
    case Kind::Submenu:
        return;
    case Kind::ImagePage:
        ShowImagePage(address, context.ImagePage, context.View, context.Messages);
        return;
    case Kind::Link:
    case Kind::LocalPage:
        break;
    }
    const NavigateResult result = context.View.Navigate(address);
    if (result.Started) return;
    switch (entry.Policy) {
    case Policy::OfflineNotice:
        context.Messages.ShowMessage(std::string(texts::NotConnected));
        break;
    case Policy::Unguarded:
        // No measure of its own: the person still learns why nothing opened.
        context.Messages.ShowMessage(result.Description);
        break;
    case Policy::Quiet:
    case Policy::NoPolicy:
        break;
    }
}

}  // namespace nimbrel
