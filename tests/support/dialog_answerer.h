// Test support: answers the modal dialogs (message boxes, common dialogs)
// that this process shows, from a helper thread, so that no test waits on a
// window nobody answers.
//
//     DialogAnswerer answerer({IDIGNORE});   // press Ignore on the next box
//     ... code that shows a message box ...
//     answerer.finish();
//     EXPECT_EQ(answerer.answered(), 1);
//     EXPECT_NE(answerer.texts()[0].find("memory overrun"), std::string::npos);
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DialogAnswerer {
public:
    struct Step {
        Step(int button, std::function<void(HWND)> look = nullptr) : button(button), look(look) {}
        int button;                       // the command id posted to the dialog
        std::function<void(HWND)> look;   // optional, runs before the button is pressed
    };

    // Each step waits for a new visible dialog of this process, at most
    // `timeoutMs`, records its caption and text, then presses its button.
    explicit DialogAnswerer(std::vector<Step> steps, int timeoutMs = 10000);
    // The same, leaving the dialogs `ignored` alone.
    DialogAnswerer(std::vector<Step> steps, int timeoutMs, std::vector<HWND> ignored);
    // One step for each button, without looking.
    DialogAnswerer(std::initializer_list<int> buttons, int timeoutMs = 10000);
    // The same, leaving the dialogs `ignored` alone (a dialog under test
    // that shows the message boxes to answer).
    DialogAnswerer(std::initializer_list<int> buttons, int timeoutMs, std::vector<HWND> ignored);
    ~DialogAnswerer();

    // Waits for the thread to end (every step done, or time-out).
    void finish();
    int answered() const { return m_answered; }
    // Caption and text (the static texts of the dialog, joined by a line
    // feed) of each dialog answered.
    std::vector<std::string> captions() const;
    std::vector<std::string> texts() const;

    // The dialog's static texts joined by a line feed.
    static std::string dialogText(HWND dialog);

private:
    DialogAnswerer(const DialogAnswerer&);
    void _run();

    std::vector<Step> m_steps;
    int m_timeoutMs;
    std::vector<HWND> m_ignored;
    std::atomic<bool> m_stop;
    std::atomic<int> m_answered;
    mutable std::mutex m_lock;
    std::vector<std::string> m_captions;
    std::vector<std::string> m_texts;
    std::thread m_thread;
};
