// Modal pop-ups. All of them go through one responder: Qt dialogs for a person, or whatever a test
// installs.
#include "runtime/files/files.h"
#include "runtime/ui/internal.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>

#include <cstring>
#include <string>

namespace {
// The extension a filter such as "*.cfg" stands for (".cfg"), or empty.
std::string FilterExtension(const char* filter) {
    std::string f = filter ? filter : "";
    // Only a single plain pattern has an extension. "*.cfg" passes and gives ".cfg"; "*.*",
    // "*.c;*.h" and a bare "*." give an empty text, which callers take as no extension to add.
    if (f.size() < 3 || f.compare(0, 2, "*.") != 0 || f.find_first_of("*?;, ", 2) != std::string::npos)
        return {};
    return f.substr(1);
}

// A name the user chose in a system dialog, as a station text; false, after telling the user,
// when it holds a character that one byte cannot hold.
bool TakeChosenPath(const QString& name, std::string& out) {
    // The text is checked in the form in which it is handed out, with the platform's own
    // separators.
    const QString native = QDir::toNativeSeparators(name);
    if (!rt::IsLatin1(native)) {
        QMessageBox::warning(
            rt::DialogParent(), QStringLiteral("ATTENTION!"),
            QStringLiteral("%1\n%2").arg(native, QString::fromLatin1(rt::UNUSABLE_PATH_TEXT)));
        return false;
    }
    // The check above makes this conversion lossless: each character becomes exactly one byte.
    out = native.toLatin1().toStdString();
    return true;
}

// Window managers cut a title that is wider than its window ("ATTE...ION!"). Before a message or
// prompt box is first shown, a spacer makes it at least as wide as its title in a title-bar font,
// with room for the title bar's icon and buttons.
int TitleWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    return QFontMetrics(font).horizontalAdvance(title) + 160;
}

// Installed on the application, so it sees the events of all its objects. It always returns false,
// which lets every event go on to its receiver.
class WholeTitles : public QObject {
  public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show)
            return false;
        auto* d = qobject_cast<QDialog*>(o);
        // The property marks a box that has been widened, so showing it again does not add a
        // second spacer.
        if (!d || !d->isWindow() || d->property("titleWidthSet").toBool())
            return false;
        // Other dialogs, such as the file and print dialogs, keep their own layout.
        if (!qobject_cast<QMessageBox*>(d) && !qobject_cast<QInputDialog*>(d))
            return false;
        d->setProperty("titleWidthSet", true);
        const int width = TitleWidth(d->windowTitle());
        // The spacer has no height; only its width matters, as the layout cannot become narrower
        // than it. In a grid it takes a new row below the last and spans all columns.
        auto* spacer = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        if (auto* grid = qobject_cast<QGridLayout*>(d->layout()))
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
        else if (auto* box = qobject_cast<QBoxLayout*>(d->layout()))
            box->addSpacerItem(spacer);
        else
            delete spacer;
        return false;
    }
};

// Installs the filter once. Without an application object nothing is remembered, so a later call
// can still install it. The application becomes the owner of the filter.
void ensureWholeTitles() {
    static WholeTitles* filter = nullptr;
    if (filter || !QApplication::instance())
        return;
    filter = new WholeTitles;
    filter->setParent(QApplication::instance());
    QApplication::instance()->installEventFilter(filter);
}

// Shows each request as a Qt dialog and waits for the user. Texts in the answer point into
// answer_, so they hold only until a later request changes it; callers copy what they need before
// asking again.
class DialogResponder : public PopupResponder {
  public:
    PopupAnswer respond(const PopupRequest& r) override {
        PopupAnswer a;
        // Dialogs open centred over the window the user works in.
        ensureWholeTitles();
        QWidget* parent = rt::DialogParent();
        QString title = rt::FromLatin1(r.title), text = rt::FromLatin1(r.text);
        switch (r.kind) {
        // The title is compared exactly: only "ERROR" in capitals gets the critical icon, and a
        // null title counts as empty.
        case PopupKind::Message:
            // A failure says so by its icon as well as by its title.
            if (std::strcmp(r.title ? r.title : "", "ERROR") == 0)
                QMessageBox::critical(parent, title, text);
            else
                QMessageBox::information(parent, title, text);
            break;
        case PopupKind::Confirm: {
            QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
            box.setDefaultButton(r.defaultButton == VAL_CONFIRM_NO_DEFAULT ? QMessageBox::No
                                                                           : QMessageBox::Yes);
            // Closing the box with Esc or its title bar counts as No, whichever button is the
            // default.
            box.setEscapeButton(QMessageBox::No);
            a.result = box.exec() == QMessageBox::Yes ? 1 : 0;
            break;
        }
        case PopupKind::Choice: {
            QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
            QAbstractButton* buttons[3] = {};
            for (int i = 0; i < 3; ++i)
                buttons[i] = box.addButton(rt::FromLatin1(r.buttons[i]), QMessageBox::ActionRole);
            // Button numbers start at 1 and the array at 0. A number outside 1 to 3 sets no
            // default, and the choice is left to Qt.
            if (r.defaultButton >= 1 && r.defaultButton <= 3)
                box.setDefaultButton(qobject_cast<QPushButton*>(buttons[r.defaultButton - 1]));
            if (r.escapeButton >= 1 && r.escapeButton <= 3)
                box.setEscapeButton(buttons[r.escapeButton - 1]);
            box.exec();
            // The escape number is the starting answer and stays if none of the three buttons was
            // clicked. A click on the second button gives i = 1 and so the result 2.
            a.result = r.escapeButton;
            for (int i = 0; i < 3; ++i)
                if (box.clickedButton() == buttons[i])
                    a.result = i + 1;
            break;
        }
        case PopupKind::Prompt: {
            bool ok = false;
            // After Cancel ok is false, which ends the loop below at once and makes the result -1.
            QString s = QInputDialog::getText(parent, title, text, QLineEdit::Normal, QString(), &ok);
            // An answer with a character that one byte cannot hold is asked again, as typed.
            while (ok && !rt::IsLatin1(s)) {
                QMessageBox::warning(parent, QStringLiteral("ATTENTION!"),
                                     QString::fromLatin1(rt::UNUSABLE_TEXT));
                s = QInputDialog::getText(parent, title, text, QLineEdit::Normal, s, &ok);
            }
            answer_ = s.toLatin1().toStdString();
            a.result = ok ? 0 : -1;
            a.text = answer_.c_str();
            break;
        }
        case PopupKind::FileSelect: {
            QString dir = rt::FromLatin1(r.defaultDirectory);
            QString start = dir + "/" + rt::FromLatin1(r.defaultFileName);
            QString filter = rt::FromLatin1(r.filter);
            // Save asks before it replaces a file; Select names a file that the caller, not the
            // dialog, decides about (the station may write other files under that name).
            const bool naming = r.buttonLabel == VAL_SAVE_BUTTON || r.buttonLabel == VAL_SELECT_BUTTON;
            QFileDialog dialog(parent, title, dir, filter);
            // Save mode with AnyFile allows a name that does not exist yet; for opening, the file
            // must be there.
            dialog.setAcceptMode(naming ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dialog.setFileMode(naming ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            if (r.buttonLabel == VAL_SELECT_BUTTON)
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
            const std::string extension = FilterExtension(r.filter);
            // The suffix is passed without its dot: "*.cfg" gives ".cfg" and then "cfg". The
            // dialog adds it to a name typed without an extension.
            if (r.restrictExtension && !extension.empty())
                dialog.setDefaultSuffix(QString::fromLatin1(extension.substr(1).c_str()));
            if (r.defaultFileName && *r.defaultFileName)
                dialog.selectFile(start);
            QString name;
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                name = dialog.selectedFiles().constFirst();
            // A name that cannot be held in single bytes has already been reported to the user and
            // then counts as no selection.
            if (name.isEmpty() || !TakeChosenPath(name, answer_)) {
                a.result = VAL_NO_FILE_SELECTED;
            } else {
                // Whether the file exists is looked up now, not derived from the mode of the
                // dialog.
                a.result = QFileInfo::exists(name) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.text = answer_.c_str();
            }
            break;
        }
        case PopupKind::MultiFileSelect: {
            QFileDialog dialog(parent, title, rt::FromLatin1(r.defaultDirectory), rt::FromLatin1(r.filter));
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            // Cleared first because the names are appended; otherwise those of an earlier answer
            // would come back.
            answer_.clear();
            if (dialog.exec() == QDialog::Accepted) {
                for (const QString& name : dialog.selectedFiles()) {
                    std::string one;
                    // An unusable name is reported and left out, while the other chosen files are
                    // kept.
                    if (!TakeChosenPath(name, one))
                        continue;
                    // The names are joined by line breaks without one at the end, and
                    // MultiFileSelectPopup splits them again at the same character.
                    answer_ += (answer_.empty() ? "" : "\n") + one;
                }
            }
            a.result = answer_.empty() ? VAL_NO_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED;
            a.text = answer_.c_str();
            break;
        }
        case PopupKind::DirSelect: {
            QString name =
                QFileDialog::getExistingDirectory(parent, title, rt::FromLatin1(r.defaultDirectory));
            // After Cancel or an unusable name the answer keeps its initial values.
            if (!name.isEmpty() && TakeChosenPath(name, answer_)) {
                a.result = 1;
                a.text = answer_.c_str();
            }
            break;
        }
        case PopupKind::PrinterSelect: {
            // Where no printer is installed the dialog still offers printing to a PDF file; that
            // file's path then stands for the printer.
            QPrinter printer;
            QPrintDialog dialog(&printer, parent);
            dialog.setWindowTitle(title);
            // The PDF file is proposed where the station keeps its files, not in the home folder
            // of whoever runs it; a printer chosen in the list is not touched by this.
            if (r.defaultDirectory && *r.defaultDirectory)
                if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
                    file->setText(
                        QDir(rt::FromLatin1(r.defaultDirectory)).filePath(QStringLiteral("print.pdf")));
            if (dialog.exec() != QDialog::Accepted)
                break;
            const QString file = printer.outputFileName();
            // Both conditions are needed to treat the answer as a file: PDF output and a file
            // name. Otherwise the name of the printer is the answer.
            const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty();
            if (toFile && !TakeChosenPath(file, answer_))
                break;
            if (!toFile)
                answer_ = printer.printerName().toLocal8Bit().toStdString();
            // With neither a file nor a printer name there is nothing to hand back, and the answer
            // keeps its initial values.
            if (!answer_.empty()) {
                a.result = 1;
                a.text = answer_.c_str();
            }
            break;
        }
        }
        return a;
    }

  private:
    std::string answer_;
};

// Returns a reference to the pointer itself, so SetPopupResponder can assign through it. Being a
// local static, it is set up on first use and starts with the Qt dialogs.
PopupResponder*& current() {
    static DialogResponder dialogs;
    static PopupResponder* r = &dialogs;
    return r;
}
DialogResponder& dialogs() {
    static DialogResponder d;
    return d;
}

// The single way from the public functions to the user. Each of them packs its arguments into a
// request, and whatever responder is installed at that moment answers it.
PopupAnswer ask(const PopupRequest& r) {
    return current()->respond(r);
}

// Copies at most size - 1 bytes and always ends the text: with size 5, "abcdefg" becomes "abcd". A
// null text is stored as an empty one; a null buffer or size 0 changes nothing.
void copyBounded(char* out, std::size_t size, const char* text) {
    if (!out || size == 0)
        return;
    std::size_t n = std::min(size - 1, std::strlen(text ? text : ""));
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
}
} // namespace

// The responder is only pointed to, so it must outlive its use here. Null switches back to the Qt
// dialogs.
void SetPopupResponder(PopupResponder* responder) {
    current() = responder ? responder : &dialogs();
}

int MessagePopup(const char* title, const char* message) {
    ask({PopupKind::Message, title, message, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, 0});
    return 0;
}

int ConfirmPopup(const char* title, const char* message) {
    return ConfirmPopup(title, message, VAL_CONFIRM_YES_DEFAULT);
}

// Whatever the responder answers is reduced to 1 for yes and 0 for no.
int ConfirmPopup(const char* title, const char* message, int defaultButton) {
    return ask({PopupKind::Confirm, title, message, nullptr, nullptr, nullptr, 0, defaultButton, 0, nullptr,
                0})
                   .result
               ? 1
               : 0;
}

namespace {
// A chosen path that does not fit is refused: a cut path names another file or folder.
bool RefuseLongPath(const char* chosen) {
    // The limit includes the closing zero, so the longest accepted path has MAX_PATHNAME_LEN - 1
    // characters, the number the message names.
    if (std::strlen(chosen) < static_cast<std::size_t>(MAX_PATHNAME_LEN))
        return false;
    char message[200];
    std::snprintf(message, sizeof message,
                  "The chosen path is longer than %d characters and can not be used. \nChoose a shorter one.",
                  MAX_PATHNAME_LEN - 1);
    MessagePopup("ATTENTION!", message);
    return true;
}
} // namespace

int GenericMessagePopup(const char* title, const char* message, const char* button1, const char* button2,
                        const char* button3, int defaultButton, int escapeButton) {
    // Missing labels become empty texts, so a responder can read all three without checking for
    // null.
    const char* const buttons[3] = {button1 ? button1 : "", button2 ? button2 : "", button3 ? button3 : ""};
    const int result = ask({PopupKind::Choice, title, message, nullptr, nullptr, nullptr, 0, defaultButton, 0,
                            buttons, escapeButton})
                           .result;
    // An answer outside 1 to 3 becomes the escape button, so an odd reply from an installed
    // responder does not reach the caller.
    return result >= 1 && result <= 3 ? result : escapeButton;
}

// The buffer must hold maxChars + 1 bytes: with 20 characters allowed, 21 bytes may be written. A
// longer answer is cut. A negative result is passed on and leaves the buffer unchanged.
int PromptPopup(const char* title, const char* message, char* buffer, int maxChars) {
    PopupAnswer a = ask({PopupKind::Prompt, title, message, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, 0});
    if (a.result < 0)
        return a.result;
    copyBounded(buffer, static_cast<std::size_t>(maxChars) + 1, a.text);
    return 0;
}

// Fills an array of maxFiles slots of pathSize bytes each, laid out one after another, and returns
// how many were filled. Slots beyond that number are not written.
int MultiFileSelectPopup(const char* defaultDirectory, const char* filter, const char* title, int maxFiles,
                         char* paths, std::size_t pathSize) {
    PopupAnswer a = ask({PopupKind::MultiFileSelect, title, "", defaultDirectory, "", filter, VAL_LOAD_BUTTON,
                         0, 0, nullptr, 0});
    if (a.result <= 0 || !a.text || !paths || maxFiles < 1)
        return 0;
    int count = 0;
    // A copy of its own, because the message box below makes another request while the list is
    // still being read.
    std::string all = a.text;
    std::size_t start = 0;
    // For "a\nbb" the first pass takes "a" and sets start to 2; the second finds no line break,
    // takes "bb" and sets start to 5, past the size of 4, which ends the loop.
    while (start <= all.size() && count < maxFiles) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string one = all.substr(start, end - start);
        start = end + 1;
        if (one.empty())
            continue;
        // A path as long as the slot would leave no room for the closing zero. It is reported and
        // skipped without using up a slot, so the filled ones stay contiguous.
        if (one.size() >= pathSize) {
            MessagePopup("ATTENTION!", (one + "\nThe path is too long for the station.").c_str());
            continue;
        }
        // With slots of 260 bytes the third path starts at byte 520.
        copyBounded(paths + static_cast<std::size_t>(count) * pathSize, pathSize, one.c_str());
        ++count;
    }
    return count;
}

// The unnamed parameters are accepted but have no effect. The path buffer must hold
// MAX_PATHNAME_LEN bytes, and it is written only when a file is returned.
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileName, const char* filter,
                    const char* title, int buttonLabel, int, int restrictExtension, int, int, char* path) {
    PopupAnswer a = ask({PopupKind::FileSelect, title, "", defaultDirectory, defaultFileName, filter,
                         buttonLabel, 0, restrictExtension, nullptr, 0});
    if (a.result <= 0 || !a.text)
        return VAL_NO_FILE_SELECTED; // the path buffer is left as it was
    std::string chosen = a.text;
    int result = a.result;
    const std::string extension = FilterExtension(filter);
    if (restrictExtension && !extension.empty()) {
        // Where the platform separates with a slash, a backslash can be part of a file name and is
        // not treated as a separator.
        const std::size_t nameStart = chosen.find_last_of(PATH_SEPARATOR == '/' ? "/" : "/\\");
        const std::size_t dot = chosen.rfind('.');
        // A dot in a folder name is not an extension. In "C:\v1.2\data" the last dot is at 5 and
        // the last separator at 7, so ".cfg" is added. A name that already has some other
        // extension is left alone.
        if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) {
            chosen += extension;
            // The added extension names a different file, so whether it exists has to be looked up
            // again.
            result =
                GetFileInfo(chosen.c_str(), nullptr) > 0 ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
        }
    }
    if (RefuseLongPath(chosen.c_str()))
        return VAL_NO_FILE_SELECTED;
    copyBounded(path, MAX_PATHNAME_LEN, chosen.c_str());
    return result;
}

// Returns 1 with the folder in path, or 0 with path unchanged when nothing was chosen or the
// choice was too long. The buffer must hold MAX_PATHNAME_LEN bytes.
int DirSelectPopup(const char* defaultDirectory, const char* title, int, int, char* path) {
    PopupAnswer a =
        ask({PopupKind::DirSelect, title, "", defaultDirectory, nullptr, nullptr, 0, 0, 0, nullptr, 0});
    if (a.result <= 0 || !a.text)
        return 0;
    if (RefuseLongPath(a.text))
        return 0;
    copyBounded(path, MAX_PATHNAME_LEN, a.text);
    return 1;
}

// Returns 1 when a name was stored, 0 when nothing was chosen and -1 when the name does not fit.
int PrinterSelectPopup(const char* title, char* printerName, std::size_t size, const char* defaultDirectory) {
    PopupAnswer a =
        ask({PopupKind::PrinterSelect, title, "", defaultDirectory, nullptr, nullptr, 0, 0, 0, nullptr, 0});
    if (a.result <= 0 || !a.text || !*a.text)
        return 0; // the name is left as it was
    // The name is refused rather than cut, since a shortened one could stand for another printer
    // or file. A name of 10 characters needs a size of at least 11.
    if (!printerName || std::strlen(a.text) >= size)
        return -1;
    copyBounded(printerName, size, a.text);
    return 1;
}
