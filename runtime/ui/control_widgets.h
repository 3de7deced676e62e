#pragma once
// The widgets behind the controls and the event filters they share: the numeric and text field
// (ValueField), the lamp, the focusable text, and the filters that keep indicators read-only, press
// buttons by key and forward clicks. The control kinds (control_kinds.cpp) build on them. Only
// runtime/ui includes this.
#include "runtime/ui/fill_frame.h"
#include "runtime/ui/internal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt {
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
inline bool ValueField::checkLikeLineEdit() const {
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

inline QString numericText(const Control& c, int precision) {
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

inline void readUserText(Control& c) {
    if (auto* le = qobject_cast<QLineEdit*>(c.widget.data()))
        c.text = le->text().toLatin1();
    if (auto* te = qobject_cast<QPlainTextEdit*>(c.widget.data()))
        c.text = te->toPlainText().toLatin1();
}
} // namespace rt
