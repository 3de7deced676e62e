#pragma once
// A pop-up responder for tests: answers from a queue and records every pop-up shown.
#include "runtime/ui/userint.h"

#include <deque>
#include <string>
#include <vector>

namespace rt {
class ScriptedPopups : public PopupResponder {
  public:
    struct Shown {
        PopupKind kind;
        std::string title;
        std::string text;
        int defaultButton;     // confirmations: VAL_CONFIRM_YES_DEFAULT or VAL_CONFIRM_NO_DEFAULT
        std::string directory; // file, directory and print dialogs: the folder they open in
    };
    enum class Key { None, Enter, Escape };
    struct Scripted {
        int result;
        std::string text;
        Key key = Key::None;
    };

    ScriptedPopups() { SetPopupResponder(this); }
    ~ScriptedPopups() override { SetPopupResponder(nullptr); }

    // Queue answers in the order the pop-ups will come: yes/no for confirmations, a text for
    // prompts (cancel with result -1), a path for file or directory dialogs (empty: cancelled).
    void answerConfirm(bool yes) { queue_.push_back({yes ? 1 : 0, ""}); }
    // A confirmation answered by the Enter key (its default button) or by Escape (always no).
    void pressEnterOnConfirm() { queue_.push_back({0, "", Key::Enter}); }
    void pressEscapeOnConfirm() { queue_.push_back({0, "", Key::Escape}); }
    void answerPrompt(const std::string& text) { queue_.push_back({0, text}); }
    void cancelPrompt() { queue_.push_back({-1, ""}); }
    void answerFile(const std::string& path, bool exists = false) {
        queue_.push_back({path.empty() ? VAL_NO_FILE_SELECTED
                                       : (exists ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED),
                          path});
    }
    // Several files chosen at once in a dialog that allows it (none: cancelled).
    void answerFiles(const std::vector<std::string>& paths) {
        std::string all;
        for (const std::string& p : paths)
            all += (all.empty() ? "" : "\n") + p;
        queue_.push_back({all.empty() ? VAL_NO_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED, all});
    }
    void answerDir(const std::string& path) { queue_.push_back({path.empty() ? 0 : 1, path}); }
    // A question with three answers: the number of the button chosen, or Escape.
    void answerChoice(int button) { queue_.push_back({button, ""}); }
    void pressEscapeOnChoice() { queue_.push_back({0, "", Key::Escape}); }
    void pressEnterOnChoice() { queue_.push_back({0, "", Key::Enter}); }
    // The print dialog: a printer name, or a PDF file's absolute path (empty: cancelled).
    void answerPrinter(const std::string& name) { queue_.push_back({name.empty() ? 0 : 1, name}); }

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<Shown> messages() const {
        std::vector<Shown> out;
        for (const auto& s : shown_)
            if (s.kind == PopupKind::Message)
                out.push_back(s);
        return out;
    }
    // Pop-ups that needed an answer when none was queued.
    int unanswered() const { return unanswered_; }
    std::size_t pending() const { return queue_.size(); }
    void clear() {
        shown_.clear();
        queue_.clear();
        unanswered_ = 0;
    }

    PopupAnswer respond(const PopupRequest& r) override {
        shown_.push_back({r.kind, r.title ? r.title : "", r.text ? r.text : "", r.defaultButton,
                          r.defaultDirectory ? r.defaultDirectory : ""});
        PopupAnswer a;
        if (r.kind == PopupKind::Message)
            return a;
        if (queue_.empty()) {
            ++unanswered_;
            a.result = r.kind == PopupKind::Prompt ? -1 : r.kind == PopupKind::Choice ? r.escapeButton : 0;
            return a;
        }
        last_ = queue_.front();
        queue_.pop_front();
        a.result = last_.result;
        if (r.kind == PopupKind::Confirm && last_.key == Key::Enter)
            a.result = r.defaultButton == VAL_CONFIRM_NO_DEFAULT ? 0 : 1;
        if (r.kind == PopupKind::Choice && last_.key == Key::Escape)
            a.result = r.escapeButton;
        if (r.kind == PopupKind::Choice && last_.key == Key::Enter)
            a.result = r.defaultButton;
        a.text = last_.text.c_str();
        return a;
    }

  private:
    std::deque<Scripted> queue_;
    std::vector<Shown> shown_;
    Scripted last_{0, ""};
    int unanswered_ = 0;
};
} // namespace rt
