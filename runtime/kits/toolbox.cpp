#include "runtime/kits/toolbox.h"

#include "runtime/ui/internal.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <vector>

namespace {
// SplitMix64: one 64-bit word of state, a fixed odd increment and a strong output mix. Every seed,
// 0 included, starts a full-period sequence of its own.
std::uint64_t randomState = 0;

std::uint64_t nextRandom() {
    std::uint64_t z = (randomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
} // namespace

void SetRandomSeed(unsigned int seed) {
    randomState = seed;
}

double Random(double min, double max) {
    if (!(max > min))
        return min;
    // 53 random bits scaled onto [0, 1], both ends reachable.
    constexpr double scale = 1.0 / 9007199254740991.0; // 1 / (2^53 - 1)
    double unit = static_cast<double>(nextRandom() >> 11) * scale;
    double value = min + (max - min) * unit;
    return value > max ? max : value;
}

// ---- panel pictures ---------------------------------------------------------------------------
// A widget that is not on the screen is not kept laid out: a tab control inside a hidden view,
// for one, puts off arranging its tab bar and pages until it is shown, and drawn before that it
// shows a squeezed tab bar and no page. So a panel off the screen is shown for the moment of its
// picture and hidden again before control returns to the event loop, which alone paints the
// screen; a hidden top-level window is kept off the screen meanwhile.
namespace {
class ShownForPicture {
  public:
    explicit ShownForPicture(QWidget* widget) {
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (w->isHidden())
                hidden_.push_back({w, w->testAttribute(Qt::WA_WState_ExplicitShowHide)});
        if (hidden_.empty())
            return;
        QWidget* window = widget->window();
        if (window->isHidden() && !window->testAttribute(Qt::WA_DontShowOnScreen)) {
            window_ = window;
            window_->setAttribute(Qt::WA_DontShowOnScreen, true);
        }
        for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it)
            it->widget->show();
        // The layouts that showing requested are carried out now, not in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    ~ShownForPicture() {
        for (const Hidden& h : hidden_) {
            h.widget->hide();
            // A widget that was hidden only with its parent goes on following its parent.
            if (!h.explicitly)
                h.widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        }
        if (window_)
            window_->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    ShownForPicture(const ShownForPicture&) = delete;
    ShownForPicture& operator=(const ShownForPicture&) = delete;

  private:
    struct Hidden {
        QWidget* widget;
        bool explicitly;
    };
    std::vector<Hidden> hidden_; // innermost first
    QWidget* window_ = nullptr;  // kept off the screen while shown
};
} // namespace

int SavePanelDisplayToFile(int panel, const char* path) {
    rt::Panel* p = rt::FindPanel(panel, "SavePanelDisplayToFile");
    if (!p)
        return UIE_BAD_PANEL;
    if (!path || !*path)
        return UIE_BAD_FILE;
    QWidget* widget = p->widget;
    QImage picture;
    // The picture is a record: it shows every value set so far with the marking in force, not one
    // kept on a field or chart only so that a person would see it flash by.
    rt::DropLatchedMarks(*p);
    rt::RunRefreshes();
    {
        ShownForPicture shown(widget);
        widget->ensurePolished();
        // The whole panel, also where its window would clip it.
        picture = widget->grab(QRect(QPoint(0, 0), widget->size())).toImage();
    }
    if (picture.isNull())
        return UIE_BAD_FILE;
    return picture.save(QString::fromLatin1(path), "BMP") ? 0 : UIE_BAD_FILE;
}
