// The status line's own layout: a box layout squeezes its labels below their texts' width and lets
// them paint over each other, so the strip places its fields itself.
#include "runtime/ui/status_line.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <numeric>

namespace rt {
namespace {
constexpr int MARGIN_X = 6, MARGIN_Y = 1, SPACING = 14;
// A text's advance is rounded to whole pixels, and the cut judges by the exact width: a text given
// just its rounded advance may be cut by its last letter.
constexpr int ROUNDING = 2;

// Each field keeps its whole text here, while its label holds only what fits at the moment, so
// layOut can run again at a new width without losing letters. Texts must therefore be changed
// through setText and not on the label.
class StatusStrip : public QFrame {
  public:
    explicit StatusStrip(QWidget* window) : QFrame(window) { setFrameShape(QFrame::StyledPanel); }

    struct Field {
        // Becomes null when the label is deleted elsewhere; the entry stays without room, so
        // needs, widths and fields_ keep the same indices.
        QPointer<QLabel> label;
        QString whole;
        int designWidth = 0;
        int priority = 0;
        bool stretch = false;
    };

    // Takes the label over as a child, its present text becoming the whole text. The event filter
    // tells the strip of later show, hide and font changes.
    void add(QLabel* label, int designWidth, int priority, bool stretch) {
        label->setParent(this);
        label->installEventFilter(this);
        fields_.push_back({label, label->text(), designWidth, priority, stretch});
        layOut();
    }

    void setText(QLabel* label, const QString& text) {
        Field* f = fieldOf(label);
        if (!f || f->whole == text)
            return;
        f->whole = text;
        layOut();
    }

    Field* fieldOf(QLabel* label) {
        for (Field& f : fields_)
            if (f.label == label)
                return &f;
        return nullptr;
    }

    void layOut() {
        const QRect area = contentsRect().adjusted(MARGIN_X, MARGIN_Y, -MARGIN_X, -MARGIN_Y);
        const QFontMetrics fm = fontMetrics();
        std::vector<StatusFieldNeed> needs;
        for (const Field& f : fields_) {
            StatusFieldNeed need;
            // isVisible() would also be false while the window itself is not shown yet, and no
            // field would get room then; isHidden() speaks of the label alone.
            need.shown = f.label && !f.label->isHidden() && !f.whole.isEmpty();
            if (f.label)
                need.textWidth =
                    f.label->fontMetrics().horizontalAdvance(f.whole) + ROUNDING + margins(*f.label);
            need.designWidth = f.designWidth;
            need.priority = f.priority;
            need.stretch = f.stretch;
            needs.push_back(need);
        }
        // A few letters and the ellipsis tell little; fewer tell nothing, and the field stays out.
        const int minimumCut = fm.horizontalAdvance(QStringLiteral("Abcdef\u2026"));
        const std::vector<int> widths = ShareStatusLineRoom(needs, area.width(), SPACING, minimumCut);
        int x = area.left();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            QLabel* l = fields_[i].label;
            if (!l)
                continue;
            const int w = widths[i];
            l->setToolTip(fields_[i].whole);
            // A field without room is emptied, not hidden: hide() would make isHidden() true, so
            // later passes would give it no room either, and would send HideToParent back into
            // layOut.
            if (w <= 0) {
                l->setGeometry(x, area.top(), 0, area.height());
                setShown(*l, QString());
                continue;
            }
            l->setGeometry(x, area.top(), w, area.height());
            x += w + SPACING;
            // A path is cut in the middle, so its beginning and its end stay readable; the other
            // texts keep their beginning, which says what the field is.
            const int inside = std::max(0, w - margins(*l));
            setShown(*l, l->fontMetrics().elidedText(fields_[i].whole,
                                                     fields_[i].stretch ? Qt::ElideMiddle : Qt::ElideRight,
                                                     inside));
        }
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        layOut();
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The setText and setGeometry calls in layOut raise none of these three events, so laying
        // out does not start itself again. Returning false lets the label handle the event too.
        if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent ||
            e->type() == QEvent::FontChange) {
            if (std::any_of(fields_.begin(), fields_.end(),
                            [watched](const Field& f) { return f.label == watched; }))
                layOut();
        }
        return false;
    }

  private:
    // The label's own margins around its text.
    static int margins(const QLabel& l) {
        const QMargins m = l.contentsMargins();
        return m.left() + m.right() + 2 * l.margin();
    }
    static void setShown(QLabel& l, const QString& text) {
        if (l.text() != text)
            l.setText(text);
    }

    std::vector<Field> fields_;
};
} // namespace

// Example with room 160, spacing 14, minimumCut 50 and texts of 100, 120 and 30 by priority. The
// first gets 100. The second could have 160 - 100 - 14 = 46, below 50, and stays out. The third
// gets its 30, so 144 are used and 16 are spare. With design widths of 110 and 30 the first takes
// 10 more, and the last 6 go to the third if it stretches: 110 + 14 + 36 = 160.
std::vector<int> ShareStatusLineRoom(const std::vector<StatusFieldNeed>& fields, int room, int spacing,
                                     int minimumCut) {
    std::vector<int> widths(fields.size(), 0);
    std::vector<std::size_t> order(fields.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted, not the fields, so the widths stay in line order; the stable sort lets
    // the earlier field win among equal priorities.
    std::stable_sort(order.begin(), order.end(), [&fields](std::size_t a, std::size_t b) {
        return fields[a].priority < fields[b].priority;
    });
    int used = 0, placed = 0;
    for (std::size_t i : order) {
        const StatusFieldNeed& f = fields[i];
        if (!f.shown || f.textWidth <= 0)
            continue;
        const int gap = placed > 0 ? spacing : 0;
        const int left = room - used - gap;
        const int w = std::min(f.textWidth, left);
        // A text shorter than minimumCut must fit whole; a longer one may be cut down to
        // minimumCut. Passing over a field does not end the loop, so a shorter text that matters
        // less can still get the room.
        if (w < std::min(minimumCut, f.textWidth))
            continue;
        widths[i] = w;
        used += w + gap;
        ++placed;
    }
    int spare = room - used;
    for (std::size_t i = 0; i < fields.size() && spare > 0; ++i) {
        if (widths[i] <= 0 || widths[i] >= fields[i].designWidth)
            continue;
        const int more = std::min(spare, fields[i].designWidth - widths[i]);
        widths[i] += more;
        spare -= more;
    }
    for (std::size_t i = 0; i < fields.size() && spare > 0; ++i)
        if (widths[i] > 0 && fields[i].stretch) {
            widths[i] += spare;
            spare = 0;
        }
    return widths;
}

QWidget* NewStatusLine(QWidget* window) {
    return new StatusStrip(window);
}

void AddStatusField(QWidget* line, QLabel* label, int designWidth, int priority, bool stretch) {
    if (auto* strip = dynamic_cast<StatusStrip*>(line))
        strip->add(label, designWidth, priority, stretch);
}

// The strip is found as the label's parent, which add made it; under another parent the call does
// nothing. The label itself must not be null.
void ShowStatusText(QLabel* label, const QString& text) {
    if (auto* strip = dynamic_cast<StatusStrip*>(label->parentWidget()))
        strip->setText(label, text);
}

void SetStatusPriority(QLabel* label, int priority) {
    auto* strip = dynamic_cast<StatusStrip*>(label->parentWidget());
    StatusStrip::Field* f = strip ? strip->fieldOf(label) : nullptr;
    if (!f || f->priority == priority)
        return;
    f->priority = priority;
    strip->layOut();
}

// Answers 0 for a label that is no field, the same as for a field of priority 0.
int StatusPriority(QLabel* label) {
    auto* strip = dynamic_cast<StatusStrip*>(label->parentWidget());
    const StatusStrip::Field* f = strip ? strip->fieldOf(label) : nullptr;
    return f ? f->priority : 0;
}
} // namespace rt
