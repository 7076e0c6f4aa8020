#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Toolkit.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

class ToolkitChoicesTest : public WindowTest {
protected:
    // The colour the window shows at the middle of the web view, as the
    // toolkit draws it; 0 when it has nothing to draw yet.
    guint32 ColourShown() {
        GtkWidget* view = GTK_WIDGET(window_->Browser());
        const int width = gtk_widget_get_width(view), height = gtk_widget_get_height(view);
        if (width < 2 || height < 2) return 0;
        g_autoptr(GdkPaintable) paintable = gtk_widget_paintable_new(view);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        g_autoptr(GskRenderNode) node = gtk_snapshot_free_to_node(snapshot);
        if (!node) return 0;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cairo = cairo_create(surface);
        gsk_render_node_draw(node, cairo);
        cairo_destroy(cairo);
        cairo_surface_flush(surface);
        const auto* row = cairo_image_surface_get_data(surface) + (height / 2) * cairo_image_surface_get_stride(surface);
        const guint32 pixel = reinterpret_cast<const guint32*>(row)[width / 2] & 0xffffff;
        cairo_surface_destroy(surface);
        return pixel;
    }
};

// Without OpenGL and without the engine's DMA-BUF renderer the page still
// reaches the screen, and a new page replaces the old one there.
TEST_F(ToolkitChoicesTest, PagesArePainted) {
    for (const guint32 colour : {0x1e90ffu, 0xdfe9c6u}) {
        char page[128];
        std::snprintf(page, sizeof page, "<body style=\"margin:0; background:#%06x\"></body>", colour);
        webkit_web_view_load_html(window_->Browser(), page, "http://127.0.0.1/");
        EXPECT_TRUE(RunUntil([&] { return ColourShown() == colour; }, 10s))
            << std::hex << "shows " << ColourShown() << " instead of " << colour;
    }
}

// The toolkit choices give way to what the user has set, even to nothing.
TEST_F(ToolkitChoicesTest, UserSettingsWin) {
    struct Case {
        const char* variable;
        std::optional<std::string> user;  // nullopt: not set
        std::string expected;
    };
    // GTK 4.16 took the GL switch out of GDK_DEBUG into GDK_DISABLE.
    const bool newSwitch = gtk_check_version(4, 16, 0) == nullptr;
    const char* glSwitch = newSwitch ? "GDK_DISABLE" : "GDK_DEBUG";
    const char* glOff = newSwitch ? "gl" : "gl-disable";
    const Case cases[] = {
        {"GSK_RENDERER", std::nullopt, "cairo"},
        {"GSK_RENDERER", "ngl", "ngl"},
        {glSwitch, std::nullopt, glOff},
        {glSwitch, "", ""},
        {glSwitch, "misc", "misc"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt, "1"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "0", "0"},
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", std::nullopt, "/dev/dri/renderD128"},
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129", "/dev/dri/renderD129"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.user.value_or("(unset)"));
        const char* before = std::getenv(c.variable);
        const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
        if (c.user) ::setenv(c.variable, c.user->c_str(), 1);
        else ::unsetenv(c.variable);

        PrepareToolkit();
        const char* now = std::getenv(c.variable);
        EXPECT_EQ(now ? std::string(now) : "(unset)", c.expected);

        if (saved) ::setenv(c.variable, saved->c_str(), 1);
        else ::unsetenv(c.variable);
    }
}

}  // namespace
}  // namespace nimbrel::testing
