// Controls: the widgets of each kind, their creation from resource definitions, their refresh and
// their user events. Values are in control_values.cpp, attributes in control_attributes.cpp.
#include "runtime/ui/fill_frame.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/status_line.h"
#include "runtime/ui/stripchart.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt {
namespace {
constexpr int DIMMED_BACKGROUND = MakeColor(218, 218, 218);
constexpr int DIMMED_TEXT = MakeColor(128, 128, 128);

class LedWidget : public QWidget {
  public:
    explicit LedWidget(Control* c, QWidget* parent) : QWidget(parent), c_(c) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(toQColor(c_->intValue ? c_->onColor : c_->offColor));
        p.setPen(Qt::darkGray);
        int d = std::min(width(), height()) - 2;
        p.drawEllipse(1, 1, d, d);
    }

  private:
    Control* c_;
};

// The glyphs numbers are written with, in one font, so that a number can be laid out by adding
// their advances instead of being shaped: shaping (script runs, font features, line breaking) cost
// a value field more than painting it. This lays out exactly what the text layout lays out only
// where no two of these characters are kerned, joined or substituted in this font; that is checked
// once per font by laying out every character and every pair of them both ways, glyph for glyph
// and position for position. A font that fails keeps the text layout.
class NumberGlyphs {
  public:
    static constexpr const char* kCharacters = "0123456789.,-+eE ";

    // The glyphs of `font`, or null when numbers in it must be shaped.
    static const NumberGlyphs* of(const QFont& font) {
        static std::vector<std::pair<QFont, std::unique_ptr<NumberGlyphs>>> fonts;
        for (const auto& [f, glyphs] : fonts)
            if (f == font)
                return glyphs.get();
        auto glyphs = std::make_unique<NumberGlyphs>();
        if (!glyphs->learn(font))
            glyphs.reset();
        fonts.emplace_back(font, std::move(glyphs));
        return fonts.back().second.get();
    }

    // Lays text out into run (glyphs and positions on the baseline of a line at 0, 0); false when
    // it holds a character not learnt.
    bool lay(const QString& text, QGlyphRun* run, qreal* naturalWidth) const {
        QList<quint32> indexes(text.size());
        QList<QPointF> positions(text.size());
        qreal x = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t ch = text.at(i).unicode();
            if (ch >= 128 || !known_[ch])
                return false;
            indexes[i] = glyph_[ch];
            positions[i] = QPointF(x, ascent_);
            x += advance_[ch];
        }
        run->setRawFont(raw_);
        run->setGlyphIndexes(indexes);
        run->setPositions(positions);
        *naturalWidth = x;
        return true;
    }
    qreal ascent() const { return ascent_; }

  private:
    // The text layout's glyphs and positions for text, as a field lays it out; false unless it is
    // one run of one glyph per character.
    static bool shape(const QFont& font, const QString& text, QGlyphRun* run, qreal* width, qreal* ascent) {
        QTextLayout layout(text, font);
        QTextOption option = layout.textOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!line.isValid() || runs.size() != 1 || runs[0].glyphIndexes().size() != text.size())
            return false;
        *run = runs[0];
        *width = line.naturalTextWidth();
        *ascent = line.ascent();
        return true;
    }

    bool learn(const QFont& font) {
        const QString chars = QString::fromLatin1(kCharacters);
        for (QChar c : chars) {
            QGlyphRun run;
            qreal width = 0, ascent = 0;
            if (!shape(font, QString(c), &run, &width, &ascent) || run.positions()[0] != QPointF(0, ascent))
                return false;
            if (c == chars[0]) {
                raw_ = run.rawFont();
                ascent_ = ascent;
            }
            if (run.rawFont() != raw_ || ascent != ascent_)
                return false;
            const auto ch = c.unicode();
            glyph_[ch] = run.glyphIndexes()[0];
            advance_[ch] = width;
            known_[ch] = true;
        }
        for (QChar a : chars)
            for (QChar b : chars) {
                const QString pair = QString(a) + b;
                QGlyphRun shaped, laid;
                qreal shapedWidth = 0, laidWidth = 0, ascent = 0;
                if (!shape(font, pair, &shaped, &shapedWidth, &ascent) || !lay(pair, &laid, &laidWidth) ||
                    shaped.rawFont() != raw_ || shaped.glyphIndexes() != laid.glyphIndexes() ||
                    shaped.positions() != laid.positions() || shapedWidth != laidWidth)
                    return false;
            }
        return true;
    }

    QRawFont raw_;
    qreal ascent_ = 0;
    std::array<quint32, 128> glyph_{};
    std::array<qreal, 128> advance_{};
    std::array<bool, 128> known_{};
};

// A numeric or text field. An indicator shows values the station may write many times a second,
// and the style's rounded, anti-aliased frame took most of the time of every repaint; so an
// indicator is a frameless line edit (background and text) with a plain one-pixel frame drawn on
// top. The text keeps its place: the margins stand in for the style's frame.
//
// A numeric indicator that nobody works in (no focus, no selection, no accessibility client) is
// cheaper still: a new value is only kept, and painted with one painter by the steps the line edit
// takes (background, the text laid out as the line edit lays it out, on its baseline and alignment,
// then the frame); the line edit takes the text itself only when something may read it (any event
// but painting and the like, focus, a selection, the mode changing). Whether this paints exactly
// what the line edit paints is checked once per style, font, size and alignment by painting samples
// both ways; where it does not, or the text does not fit, the line edit paints as before.
class ValueField : public QLineEdit {
  public:
    explicit ValueField(QWidget* parent) : QLineEdit(parent) {
        layout_.setCacheEnabled(true);
        QTextOption option = layout_.textOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
    }
    void setPlainFrame(bool plain) {
        if (plain == plain_)
            return;
        if (!plain)
            commitText();
        plain_ = plain;
        setFrame(!plain);
        const int m = plain ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
        setTextMargins(m, 0, m, 0);
        forgetGeometry();
        updateOpaque();
    }
    // Shows value: kept for painting where it can be, else set into the line edit.
    void showValue(const QString& value) {
        if (mayPaintPlain()) {
            if (value == shownText())
                return;
            pending_ = value;
            deferred_ = true;
            update();
            return;
        }
        commitText();
        if (text() != value)
            setText(value);
    }
    // The text on screen.
    QString shownText() const { return deferred_ ? pending_ : text(); }
    // The line edit takes the text it shows, for whatever reads, selects or edits it next. It places
    // a mouse press by the scroll of the text it painted last: so it first paints (off screen) what
    // the field painted last itself.
    void commitText() {
        if (selfPainted_) {
            holdLastPainted();
            QImage scratch(size(), QImage::Format_ARGB32_Premultiplied);
            stock_ = true;
            render(&scratch);
            stock_ = false;
        }
        takePending();
    }

  protected:
    bool event(QEvent* e) override {
        // The events on which the line edit reads its text, cursor or scroll.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::FocusAboutToChange:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::InputMethodQuery:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::ReadOnlyChange:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::QueryWhatsThis:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            commitText();
            break;
        default:
            break;
        }
        return QLineEdit::event(e);
    }
    void changeEvent(QEvent* e) override {
        QLineEdit::changeEvent(e);
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange)
            updateOpaque();
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange ||
            e->type() == QEvent::LayoutDirectionChange)
            forgetGeometry();
    }
    void resizeEvent(QResizeEvent* e) override {
        QLineEdit::resizeEvent(e);
        forgetGeometry();
    }
    void paintEvent(QPaintEvent* e) override {
        if (!plain_) {
            QLineEdit::paintEvent(e);
            return;
        }
        const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                           : isActiveWindow() ? QPalette::Active
                                                              : QPalette::Inactive;
        if (!stock_ && mayPaintPlain() && (probe_ || checkedLikeLineEdit()) && layOut(shownText())) {
            QPainter p(this);
            paintPlain(p);
            FillFrame(p, rect(), 1, palette().color(group, QPalette::Mid));
            lastPainted_ = laidOut_;
            selfPainted_ = true;
            return;
        }
        // The line edit paints: it must hold the text, and scroll it from where the text painted
        // last left it (a picture painted over by the one below).
        if (selfPainted_ && !stock_) {
            holdLastPainted();
            QLineEdit::paintEvent(e);
        }
        if (!stock_)
            takePending();
        // Without a frame the line edit fills its whole rectangle with the background (so the field
        // can be opaque) and draws the text; the frame goes on top.
        QLineEdit::paintEvent(e);
        selfPainted_ = false;
        QPainter p(this);
        FillFrame(p, rect(), 1, palette().color(group, QPalette::Mid));
    }

  private:
    // Whether the field may paint itself: a plain read-only field that nobody works in, left to
    // right, without style sheet or placeholder.
    bool mayPaintPlain() const {
        return plain_ && isReadOnly() && !hasFocus() && !hasSelectedText() && styleSheet().isEmpty() &&
               placeholderText().isEmpty() && layoutDirection() == Qt::LeftToRight &&
               !QAccessible::isActive();
    }
    // The rectangle the line edit draws its text in, and the width of the line within it: the
    // style's contents rectangle less the text margins, the line horizontalMargin in from either side.
    static constexpr int LINE_MARGIN = 2;
    const QRect& textRect() {
        if (!textRect_.isValid()) {
            QStyleOptionFrame panel;
            initStyleOption(&panel);
            textRect_ = style()
                            ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                            .marginsRemoved(textMargins());
        }
        return textRect_;
    }
    void forgetGeometry() {
        textRect_ = QRect();
        glyphsLooked_ = false;
        checked_ = -1;
        laidOut_.clear();
        laidOutValid_ = false;
    }
    // Lays value out as the line edit lays out its text; false when it is no text of one byte per
    // character or does not fit its line (the line edit then scrolls it by its cursor).
    bool layOut(const QString& value) {
        if (!laidOutValid_ || value != laidOut_) {
            fits_ = std::all_of(value.begin(), value.end(), [](QChar ch) { return ch.unicode() <= 0xFF; });
            if (fits_) {
                if (!glyphsLooked_) {
                    glyphs_ = NumberGlyphs::of(font());
                    glyphsLooked_ = true;
                }
                qreal natural = 0, ascent = 0;
                composed_ = glyphs_ && glyphs_->lay(value, &run_, &natural);
                if (composed_) {
                    ascent = glyphs_->ascent();
                } else {
                    layout_.setFont(font());
                    layout_.setText(value);
                    layout_.beginLayout();
                    QTextLine line = layout_.createLine();
                    layout_.endLayout();
                    natural = line.naturalTextWidth();
                    ascent = line.ascent();
                }
                const int used = qRound(natural) + 1;
                ascent_ = qRound(ascent);
                fits_ = used <= textRect().width() - 2 * LINE_MARGIN;
                widthUsed_ = used;
            }
            laidOut_ = value;
            laidOutValid_ = true;
        }
        return fits_;
    }
    // The line edit's steps for a text that fits: the background over the whole field, the line
    // centred (or at the top or bottom) by the font's height, the text aligned within it.
    void paintPlain(QPainter& p) {
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.brush(QPalette::Base));
        const QRect& r = textRect();
        p.setClipRect(r);
        const QFontMetrics fm = fontMetrics();
        int top = r.y() + (r.height() - fm.height() + 1) / 2;
        if (alignment() & Qt::AlignTop)
            top = r.y() + 1;
        else if (alignment() & Qt::AlignBottom)
            top = r.y() + r.height() - fm.height() - 1;
        const int line = r.width() - 2 * LINE_MARGIN;
        const int scroll = alignment() & Qt::AlignRight     ? widthUsed_ - line + 1
                           : alignment() & Qt::AlignHCenter ? (widthUsed_ - line) / 2
                                                            : 0;
        p.setPen(pal.text().color());
        const QPointF origin(r.x() + LINE_MARGIN - scroll, top - (ascent_ - fm.ascent()));
        if (composed_)
            p.drawGlyphRun(origin, run_);
        else
            layout_.draw(&p, origin, {}, r);
        p.setClipping(false);
    }
    // The line edit holds the text the field painted last itself; the text to show waits.
    void holdLastPainted() {
        if (!deferred_) {
            pending_ = text();
            deferred_ = true;
        }
        selfPainted_ = false;
        if (text() != lastPainted_)
            setText(lastPainted_);
    }
    void takePending() {
        if (!deferred_)
            return;
        deferred_ = false;
        const QString value = std::move(pending_);
        pending_.clear();
        if (text() != value)
            setText(value);
    }
    bool checkedLikeLineEdit() {
        if (checked_ < 0)
            checked_ = checkLikeLineEdit() ? 1 : 0;
        return checked_ == 1;
    }
    bool checkLikeLineEdit() const;

    bool plain_ = false;
    bool deferred_ = false;
    bool probe_ = false; // paints samples for the check: both ways, unchecked
    bool stock_ = false; // paints as the line edit always does (for the check)
    QString pending_;
    bool selfPainted_ = false; // the last paint was the field's own, of lastPainted_
    QString lastPainted_;
    QRect textRect_;
    int checked_ = -1; // whether the check passed: -1 not made yet for this size, font and style
    QTextLayout layout_;
    const NumberGlyphs* glyphs_ = nullptr; // this font's, when numbers in it need no shaping
    bool glyphsLooked_ = false;
    bool composed_ = false; // the text laid out is in run_, else in layout_
    QGlyphRun run_;
    QString laidOut_;
    bool laidOutValid_ = false;
    bool fits_ = false;
    int widthUsed_ = 0;
    int ascent_ = 0;
    // A plain field covers every pixel of its rectangle, so the panel beneath it need not be painted
    // first, unless its background lets the panel show through.
    void updateOpaque() {
        auto solid = [this](QPalette::ColorGroup group) {
            return palette().color(group, QPalette::Base).alpha() == 255;
        };
        const bool covers =
            isEnabled() ? solid(QPalette::Active) && solid(QPalette::Inactive) : solid(QPalette::Disabled);
        setAttribute(Qt::WA_OpaquePaintEvent, plain_ && covers);
    }
};

// Paints sample numbers both ways on a field like this one (style, font, size, alignment, colours)
// and keeps the answer for fields alike.
bool ValueField::checkLikeLineEdit() const {
    struct Checked {
        const QStyle* style;
        QString font;
        QSize size;
        int alignment;
        qreal ratio;
        bool same;
    };
    static std::vector<Checked> checked;
    const QString fontKey = font().key();
    const qreal ratio = devicePixelRatioF();
    for (const Checked& c : checked)
        if (c.style == style() && c.size == size() && c.alignment == static_cast<int>(alignment()) &&
            c.ratio == ratio && c.font == fontKey)
            return c.same;
    ValueField probe(nullptr);
    probe.probe_ = true;
    probe.setStyle(style());
    probe.setFont(font());
    probe.setPalette(palette());
    probe.setAlignment(alignment());
    probe.resize(size());
    probe.setReadOnly(true);
    probe.setPlainFrame(true);
    auto picture = [&](bool stock) {
        QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        probe.stock_ = stock;
        probe.render(&image);
        return image;
    };
    bool same = true;
    for (const char* sample : {"-1234.5", "7"}) {
        probe.setText(QString::fromLatin1(sample));
        if (!probe.layOut(probe.text()))
            continue;
        same = same && picture(true) == picture(false);
    }
    checked.push_back({style(), fontKey, size(), static_cast<int>(alignment()), ratio, same});
    return same;
}

// A field that is not on screen (another view, a hidden pop-up) skips its display refreshes; it is
// brought up to date when it is shown, before it is painted.
class ShowRefresher : public QObject {
  public:
    ShowRefresher(Control* c, QObject* parent) : QObject(parent), c_(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && c_->staleWhileHidden)
            c_->refreshWidget();
        return false;
    }

  private:
    Control* c_;
};

// A text message that takes the keyboard focus (by Tab or a click): Space, Enter and Return on it
// reach the control's callback as key events; a dotted frame shows where the focus is.
class FocusLabel : public QLabel {
  public:
    FocusLabel(Control* c, QWidget* parent) : QLabel(parent), c_(c) { setFocusPolicy(Qt::StrongFocus); }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key() == Qt::Key_Space                                 ? VAL_SPACE_KEY
                        : e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ? VAL_ENTER_KEY
                                                                                  : 0;
        if (!key || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            QLabel::keyPressEvent(e);
            return;
        }
        e->accept();
        DispatchControlEvent(*c_, EVENT_KEYPRESS, key);
    }
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(this);
        QPen pen(palette().color(QPalette::WindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    void focusInEvent(QFocusEvent* e) override {
        QLabel::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLabel::focusOutEvent(e);
        update();
    }

  private:
    Control* c_;
};

// Turns mouse presses on a control into the run-time's click events.
class ClickFilter : public QObject {
  public:
    ClickFilter(Control* c, QObject* parent) : QObject(parent), c_(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        bool right = me->button() == Qt::RightButton;
        bool dbl = e->type() == QEvent::MouseButtonDblClick;
        int ev = right ? (dbl ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK)
                       : (dbl ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK);
        QPoint pt = me->position().toPoint();
        DispatchControlEvent(*c_, ev, pt.y(), pt.x());
        return false;
    }

  private:
    Control* c_;
};

QString numericText(const Control& c, int precision) {
    if (c.isDouble)
        return QString::number(c.doubleValue, 'f', precision);
    return QString::number(c.intValue);
}

// Keeps an indicator what it is whatever its kind: no click, key or wheel turn changes it. Clicks
// still reach its callback (help texts), since that filter sits in front of this one.
class IndicatorGuard : public QObject {
  public:
    IndicatorGuard(Control* c, QObject* parent) : QObject(parent), c_(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // The event's type first: while a panel is discarded its widgets outlive its controls.
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Tab always moves on: an indicator that held the focus must never keep it.
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                return false;
            return c_->mode == VAL_INDICATOR;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return c_->mode == VAL_INDICATOR;
        default:
            return false;
        }
    }

  private:
    Control* c_;
};

// Enter or Space on a focused command button presses it as a click does: the click event first,
// then the commit. Enter in a field keeps its own meaning (the field commits).
class ButtonKeys : public QObject {
  public:
    ButtonKeys(Control* c, QObject* parent) : QObject(parent), c_(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        const int key = ke->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) ||
            (ke->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (e->type() == QEvent::KeyPress && !ke->isAutoRepeat() && c_->mode != VAL_INDICATOR &&
            !c_->dimmed) {
            QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(c_->widget.data());
            DispatchControlEvent(*c_, EVENT_LEFT_CLICK);
            if (button && button->isEnabled())
                button->click();
        }
        return true;
    }

  private:
    Control* c_;
};

// An indicator ring shows its value as the indicator fields do: grey, flat, without the arrow
// that promises a list.
constexpr const char* INDICATOR_RING_STYLE =
    "QComboBox { background: #e0e0e0; border: 1px solid #a0a0a0; padding-left: 3px; }"
    "QComboBox::drop-down { width: 0px; border: none; }";

// A typed text that one byte per character cannot hold is refused: the field shows its previous
// text again and the user is told why, instead of the character silently becoming "?".
bool acceptTypedText(Control& c, const QString& typed) {
    if (IsLatin1(typed))
        return true;
    c.refreshWidget();
    if (c.combo)
        c.combo->setEditText(FromLatin1(c.text));
    std::string message = std::string(UNUSABLE_TEXT) + " \nThe field keeps its previous text.";
    MessagePopup("ATTENTION!", message.c_str());
    return false;
}

void readUserText(Control& c) {
    if (auto* le = qobject_cast<QLineEdit*>(c.widget.data()))
        c.text = le->text().toLatin1();
    if (auto* te = qobject_cast<QPlainTextEdit*>(c.widget.data()))
        c.text = te->toPlainText().toLatin1();
}
} // namespace

bool IsLatin1(const QString& text) {
    for (QChar ch : text)
        if (ch.unicode() > 0xFF)
            return false;
    return true;
}

QString ShownText(const Control& control) {
    if (auto* field = dynamic_cast<ValueField*>(control.widget.data()))
        return field->shownText();
    if (auto* le = qobject_cast<QLineEdit*>(control.widget.data()))
        return le->text();
    return QString();
}

void CommitShownText(Control& control) {
    if (auto* field = dynamic_cast<ValueField*>(control.widget.data()))
        field->commitText();
}

bool AcceptTypedText(Control& control, const QString& typed) {
    return acceptTypedText(control, typed);
}

void ForwardClicks(Control& control, QWidget* widget) {
    widget->installEventFilter(new ClickFilter(&control, widget));
}

void DropLatchedMarks(Panel& panel) {
    for (auto& [id, c] : panel.controls) {
        if (c->chart)
            c->chart->dropLatchedMark();
        if (c->latchedMark != VAL_TRANSPARENT) {
            c->latchedMark = VAL_TRANSPARENT;
            QueueRefresh(*c);
        }
    }
    for (int child : panel.children)
        if (Panel* p = FindPanel(child, "DropLatchedMarks"))
            DropLatchedMarks(*p);
}

void DispatchControlEvent(Control& control, int event, int data1, int data2) {
    if (control.callback && !control.dimmed)
        control.callback(control.panel->handle, control.id, event, control.callbackData, data1, data2);
}

void Control::refreshNow() {
    QWidget* w = widget.data();
    if (w && kind == Kind::Numeric && !w->isVisible()) {
        staleWhileHidden = true;
        latchedMark = VAL_TRANSPARENT; // nobody saw it; when shown, the field shows what is in force
        return;
    }
    // Most refreshes bring only a new value: with its colours as shown and no marking to keep, the
    // text alone is set (a changed text repaints the field by itself).
    const int background = markColor != VAL_TRANSPARENT ? markColor : textBgColor;
    if (w && kind == Kind::Numeric && latchedMark == VAL_TRANSPARENT && background == shownBackground &&
        textColor == shownText) {
        static_cast<ValueField*>(w)->showValue(numericText(*this, precision));
        return;
    }
    refreshWidget();
}

void Control::refreshWidget() {
    QWidget* w = widget.data();
    if (!w)
        return;
    staleWhileHidden = false;
    switch (kind) {
    case Kind::Numeric:
        static_cast<ValueField*>(w)->showValue(numericText(*this, precision));
        break;
    case Kind::String:
        static_cast<QLineEdit*>(w)->setText(FromLatin1(text));
        if (combo)
            combo->setEditText(FromLatin1(text));
        break;
    case Kind::TextMsg: {
        auto* l = static_cast<QLabel*>(w);
        const QString shown = FromLatin1(text);
        if (l->property("statusField").toBool())
            ShowStatusText(l, shown); // whole or cut to its room in the status line
        else if (l->text() != shown)
            l->setText(shown);
        break;
    }
    case Kind::TextBox:
        static_cast<QPlainTextEdit*>(w)->setPlainText(FromLatin1(text));
        break;
    case Kind::CheckBox:
        static_cast<QCheckBox*>(w)->setChecked(intValue != 0);
        break;
    case Kind::Ring: {
        auto* cb = static_cast<QComboBox*>(w);
        int index = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].value == intValue) {
                index = static_cast<int>(i);
                break;
            }
        cb->setCurrentIndex(index);
        break;
    }
    case Kind::Button:
        static_cast<QPushButton*>(w)->setText(FromLatin1(label));
        break;
    default:
        break;
    }
    if (kind == Kind::Numeric || kind == Kind::String || kind == Kind::TextMsg || kind == Kind::TextBox) {
        const int mark = latchedMark != VAL_TRANSPARENT ? latchedMark : markColor;
        const int background = mark != VAL_TRANSPARENT ? mark : textBgColor;
        // Setting a palette is costly (style and children are updated); most refreshes change only
        // the value.
        if (background != shownBackground || textColor != shownText) {
            QPalette pal = w->palette();
            // The colours hold for the enabled states only: a dimmed field shows grey on grey.
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
                pal.setColor(g, QPalette::Base, toQColor(background));
                pal.setColor(g, QPalette::Window, toQColor(background));
                pal.setColor(g, QPalette::Text, toQColor(textColor));
                pal.setColor(g, QPalette::WindowText, toQColor(textColor));
            }
            pal.setColor(QPalette::Disabled, QPalette::Base, toQColor(DIMMED_BACKGROUND));
            pal.setColor(QPalette::Disabled, QPalette::Window,
                         toQColor(background == -1 ? background : DIMMED_BACKGROUND));
            pal.setColor(QPalette::Disabled, QPalette::Text, toQColor(DIMMED_TEXT));
            pal.setColor(QPalette::Disabled, QPalette::WindowText, toQColor(DIMMED_TEXT));
            w->setPalette(pal);
            shownBackground = background;
            shownText = textColor;
        }
        if (kind == Kind::TextMsg)
            w->setAutoFillBackground(background != -1);
    }
    if (latchedMark != VAL_TRANSPARENT) {
        // The marking was shown for this refresh; the next one shows the marking in force now.
        const bool later = latchedMark != markColor;
        latchedMark = VAL_TRANSPARENT;
        if (later)
            QueueRefresh(*this);
    }
    if (kind == Kind::CheckBox)
        static_cast<QCheckBox*>(w)->setText(FromLatin1(label));
    if (auto* le = qobject_cast<QLineEdit*>(w))
        le->setReadOnly(mode == VAL_INDICATOR);
    if (auto* field = dynamic_cast<ValueField*>(w))
        field->setPlainFrame(mode == VAL_INDICATOR);
    if (auto* te = qobject_cast<QPlainTextEdit*>(w))
        te->setReadOnly(mode == VAL_INDICATOR);
    // Tab passes over what takes no input.
    if (const QVariant policy = w->property("inputFocusPolicy"); policy.isValid())
        w->setFocusPolicy(mode == VAL_INDICATOR ? Qt::NoFocus : static_cast<Qt::FocusPolicy>(policy.toInt()));
    if (kind == Kind::Ring) {
        const QString style = mode == VAL_INDICATOR ? QString::fromLatin1(INDICATOR_RING_STYLE) : QString();
        if (w->styleSheet() != style)
            w->setStyleSheet(style);
    }
    w->setEnabled(!dimmed);
    if (auto* l = qobject_cast<QWidget*>(w->property("labelWidget").value<QObject*>()))
        l->setEnabled(!dimmed);
    w->update();
}

std::unique_ptr<Control> CreateControl(const ControlDef& def, Panel& panel, std::string& why) {
    auto c = std::make_unique<Control>();
    Control* cp = c.get();
    c->id = def.id;
    c->panel = &panel;
    QWidget* parent = panel.content;
    int top = propInt(def.props, "top", 0), left = propInt(def.props, "left", 0);
    int width = propInt(def.props, "width", 80), height = propInt(def.props, "height", 20);
    c->label = QByteArray::fromStdString(propStr(def.props, "label"));
    std::string mode = propStr(def.props, "mode", "hot");
    c->mode = mode == "indicator" ? VAL_INDICATOR : mode == "normal" ? VAL_NORMAL : VAL_HOT;
    c->textBgColor = propInt(def.props, "bgcolor", VAL_WHITE);
    c->textColor = propInt(def.props, "textcolor", VAL_BLACK);
    c->dimmed = propInt(def.props, "dimmed", 0) != 0;
    c->visible = propInt(def.props, "visible", 1) != 0;
    c->maxLength = propInt(def.props, "maxlength", 0);
    c->anchor = ParseAnchor(propStr(def.props, "anchor"));
    c->designRect = QRect(left, top, width, height);
    if (def.props.count("callback"))
        c->callback = LookupCallback(def.props.at("callback"))->control;

    QWidget* w = nullptr;
    const std::string& k = def.kind;
    if (k == "numeric") {
        c->kind = Kind::Numeric;
        c->isDouble = propStr(def.props, "type", "int") == "double";
        if (c->isDouble)
            c->doubleValue = propDouble(def.props, "value", 0);
        else
            c->intValue = propInt(def.props, "value", 0);
        c->minValue = propInt(def.props, "min", std::numeric_limits<int>::min());
        c->maxValue = propInt(def.props, "max", std::numeric_limits<int>::max());
        auto* le = new ValueField(parent);
        le->setAlignment(Qt::AlignRight);
        c->precision = static_cast<int>(propInt(def.props, "precision", 2));
        le->installEventFilter(new ShowRefresher(cp, le));
        QObject::connect(le, &QLineEdit::textEdited, le, [le] { le->setProperty("edited", true); });
        QObject::connect(le, &QLineEdit::editingFinished, le, [cp, le] {
            if (!le->property("edited").toBool())
                return;
            le->setProperty("edited", false);
            bool ok = false;
            if (cp->isDouble) {
                double v = le->text().trimmed().toDouble(&ok);
                if (ok)
                    cp->doubleValue = v;
            } else {
                qlonglong v = le->text().trimmed().toLongLong(&ok);
                if (ok && (v < cp->minValue || v > cp->maxValue)) {
                    // Out of the field's range: refused, never cut or wrapped to another value.
                    cp->refreshWidget();
                    const std::string message = "The value must lie between " + std::to_string(cp->minValue) +
                                                " and " + std::to_string(cp->maxValue) +
                                                ". \nThe field keeps its previous value.";
                    MessagePopup("ATTENTION!", message.c_str());
                    return;
                }
                if (ok)
                    cp->intValue = v;
            }
            cp->refreshWidget();
            if (ok)
                DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        w = le;
    } else if (k == "string") {
        c->kind = Kind::String;
        c->text = QByteArray::fromStdString(propStr(def.props, "value"));
        auto* le = new ValueField(parent);
        if (c->maxLength > 0)
            le->setMaxLength(c->maxLength);
        QObject::connect(le, &QLineEdit::textEdited, le, [le] { le->setProperty("edited", true); });
        QObject::connect(le, &QLineEdit::editingFinished, le, [cp, le] {
            if (!le->property("edited").toBool())
                return;
            le->setProperty("edited", false);
            if (!acceptTypedText(*cp, le->text()))
                return;
            readUserText(*cp);
            DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        w = le;
    } else if (k == "textmsg") {
        c->kind = Kind::TextMsg;
        c->text = QByteArray::fromStdString(propStr(def.props, "value"));
        c->textBgColor = propInt(def.props, "bgcolor", -1);
        auto* l = propInt(def.props, "focus", 0) ? new FocusLabel(cp, parent) : new QLabel(parent);
        l->setWordWrap(propInt(def.props, "wrap", 0) != 0);
        if (propInt(def.props, "center", 0))
            l->setAlignment(Qt::AlignCenter);
        if (def.props.count("fontsize") || propInt(def.props, "bold", 0)) {
            QFont font = l->font();
            if (def.props.count("fontsize"))
                font.setPointSize(propInt(def.props, "fontsize", font.pointSize()));
            font.setBold(propInt(def.props, "bold", 0) != 0);
            l->setFont(font);
        }
        w = l;
    } else if (k == "status") {
        // A text in the window's status line, below the panel's area; the last one takes the room left.
        if (panel.parentHandle != 0) {
            why = "a status text belongs to a window panel";
            return nullptr;
        }
        c->kind = Kind::TextMsg;
        c->text = QByteArray::fromStdString(propStr(def.props, "value"));
        c->textBgColor = -1;
        auto* l = new QLabel(parent);
        l->setProperty("statusField", true);
        AddToStatusLine(panel, l, width, propInt(def.props, "priority", 100),
                        propInt(def.props, "stretch", 0) != 0);
        w = l;
    } else if (k == "textbox") {
        c->kind = Kind::TextBox;
        c->text = QByteArray::fromStdString(propStr(def.props, "value"));
        auto* te = new QPlainTextEdit(parent);
        w = te;
    } else if (k == "led") {
        c->kind = Kind::Led;
        c->onColor = propInt(def.props, "oncolor", VAL_RED);
        c->offColor = propInt(def.props, "offcolor", MakeColor(64, 64, 64));
        w = new LedWidget(cp, parent);
    } else if (k == "checkbox") {
        c->kind = Kind::CheckBox;
        c->intValue = propInt(def.props, "value", 0);
        auto* cb = new QCheckBox(parent);
        QObject::connect(cb, &QCheckBox::clicked, cb, [cp](bool checked) {
            cp->intValue = checked ? 1 : 0;
            DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        w = cb;
    } else if (k == "ring") {
        c->kind = Kind::Ring;
        c->items = def.items;
        c->intValue = propInt(def.props, "value", def.items.empty() ? 0 : def.items[0].value);
        auto* cb = new QComboBox(parent);
        for (const auto& item : def.items)
            cb->addItem(FromLatin1(item.label.c_str()));
        QObject::connect(cb, &QComboBox::activated, cb, [cp](int index) {
            if (index < 0 || index >= static_cast<int>(cp->items.size()))
                return;
            cp->intValue = cp->items[static_cast<std::size_t>(index)].value;
            DispatchControlEvent(*cp, EVENT_COMMIT);
        });
        w = cb;
    } else if (k == "button") {
        c->kind = Kind::Button;
        auto* b = new QPushButton(parent);
        QObject::connect(b, &QPushButton::clicked, b, [cp] { DispatchControlEvent(*cp, EVENT_COMMIT); });
        w = b;
    } else if (k == "timer") {
        c->kind = Kind::Timer;
        c->doubleValue = propDouble(def.props, "interval", 1.0);
        c->intValue = propInt(def.props, "enabled", 0);
        c->timer = new QTimer(parent);
        c->timer->setTimerType(Qt::PreciseTimer);
        c->timer->setInterval(static_cast<int>(std::lround(c->doubleValue * 1000)));
        QObject::connect(c->timer, &QTimer::timeout, c->timer, [cp] {
            if (cp->callback)
                cp->callback(cp->panel->handle, cp->id, EVENT_TIMER_TICK, cp->callbackData, 0, 0);
        });
        if (c->intValue)
            c->timer->start();
    } else if (k == "tab") {
        c->kind = Kind::Tab;
        c->tabs = new QTabWidget(parent);
        w = c->tabs;
    } else if (k == "stripchart") {
        c->kind = Kind::StripChart;
        c->chart = new StripChart(parent);
        c->chart->setTraceCount(propInt(def.props, "traces", 1));
        c->chart->setPointsPerScreen(propInt(def.props, "points", 100));
        if (def.props.count("ymin") && def.props.count("ymax"))
            c->chart->setYRange(propDouble(def.props, "ymin", 0), propDouble(def.props, "ymax", 1));
        // Per-trace legend texts and colours, one entry per trace separated by "|", e.g.
        // legend="delta C|Tolerance" colors="0x0046C8|0xE68200"; missing entries keep the defaults.
        const QList<QByteArray> legends = QByteArray::fromStdString(propStr(def.props, "legend")).split('|');
        const QList<QByteArray> colors = QByteArray::fromStdString(propStr(def.props, "colors")).split('|');
        for (int t = 0; t < c->chart->traceCount(); ++t) {
            if (t < legends.size())
                c->chart->setTraceLegendText(t, FromLatin1(legends[t]));
            bool ok = false;
            const int rgb = t < colors.size() ? colors[t].trimmed().toInt(&ok, 0) : 0;
            if (ok)
                c->chart->setTraceColor(t, toQColor(rgb));
        }
        w = c->chart;
    } else if (k == "runchart") {
        c->kind = Kind::RunChart;
        c->runChart = new RunChart(parent);
        c->runChart->setTraceCount(propInt(def.props, "traces", 1));
        const QList<QByteArray> legends = QByteArray::fromStdString(propStr(def.props, "legend")).split('|');
        const QList<QByteArray> colors = QByteArray::fromStdString(propStr(def.props, "colors")).split('|');
        for (int t = 0; t < c->runChart->traceCount(); ++t) {
            if (t < legends.size())
                c->runChart->setTraceLegendText(t, FromLatin1(legends[t]));
            bool ok = false;
            const int rgb = t < colors.size() ? colors[t].trimmed().toInt(&ok, 0) : 0;
            if (ok)
                c->runChart->setTraceColor(t, toQColor(rgb));
        }
        w = c->runChart;
    } else if (k == "decoration") {
        c->kind = Kind::Decoration;
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Sunken);
        w = f;
    } else {
        why = "unknown control kind " + k;
        return nullptr;
    }
    if (w) {
        if (k != "status")
            w->setGeometry(left, top, width, height);
        c->widget = w;
        if (c->kind == Kind::Ring || c->kind == Kind::CheckBox || c->kind == Kind::Button)
            w->installEventFilter(new IndicatorGuard(cp, w));
        if (c->kind == Kind::Button)
            w->installEventFilter(new ButtonKeys(cp, w));
        if (c->kind == Kind::Numeric || c->kind == Kind::String || c->kind == Kind::TextBox ||
            c->kind == Kind::CheckBox || c->kind == Kind::Ring || c->kind == Kind::Button)
            w->setProperty("inputFocusPolicy", static_cast<int>(w->focusPolicy()));
        if (c->callback) {
            w->setContextMenuPolicy(Qt::NoContextMenu);
            ForwardClicks(*cp, w);
        }
        if (!c->label.isEmpty() && c->kind != Kind::CheckBox && c->kind != Kind::Button &&
            c->kind != Kind::TextMsg && propInt(def.props, "showlabel", 1)) {
            auto* l = new QLabel(FromLatin1(c->label), parent);
            l->setGeometry(left, top - 16, std::max(width, 120), 16);
            l->setObjectName("label");
            w->setProperty("labelWidget", QVariant::fromValue(static_cast<QObject*>(l)));
        }
        c->refreshWidget();
        w->setVisible(c->visible);
    }
    return c;
}
} // namespace rt
