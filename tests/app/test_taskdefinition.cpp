// Task definitions: the text form kept in the snapshot reads back the same,
// a text of another form is refused, and each change between two
// definitions is described in words.
#include "scan/taskDefinition.h"

#include "model/messages.h"
#include "model/product.h"

#include "t_central.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <taskschd.h>

#include <string>
#include <vector>

namespace {

// Installs the default messages and starts the library once for all tests of this program, and
// ends the library after the last test.
class MessagesEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);
    }
    void TearDown() override { VORN_Term(); }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new MessagesEnvironment);

// Makes a trigger of the given type with an optional user and delay; every other field keeps its
// TaskDefTrigger default.
TaskDefTrigger trigger(int type, const char* user = "", const char* delay = "")
{
    TaskDefTrigger made;
    made.type = type;
    made.user = user;
    made.delay = delay;
    return made;
}

// A task that runs a tool at the logon of any user, as the user "tester".
TaskDef base()
{
    TaskDef d;
    d.actions.push_back({true, "C:\\Tools\\tool.exe", "/run"});
    d.triggers.push_back(trigger(TASK_TRIGGER_LOGON));
    d.user = "tester";
    d.logonType = TASK_LOGON_INTERACTIVE_TOKEN;
    return d;
}

// Joins the change texts with "; ", the form the expected strings use. No change gives an empty
// string.
std::string joined(const std::vector<TaskDefChange>& changes)
{
    std::string text;
    for (const TaskDefChange& change : changes)
        text += (text.empty() ? "" : "; ") + change.text;
    return text;
}

} // namespace

// A definition with two actions, a disabled event trigger and a daily trigger, plus group, run
// level and flags, must give one line of text. That text must read back to the same text and to a
// definition with no differences.
TEST(TaskDefinition, TextFormReadsBackTheSame)
{
    TaskDef d = base();
    // These parameters hold '|' and ',', which the text form uses between items and fields
    // ("v1|exec=a,b"), together with '%', a tab and a line break. All of these must survive the
    // round trip.
    d.actions.push_back({false, "{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}", "a|b,c%d\tline\r\n"});
    TaskDefTrigger event = trigger(TASK_TRIGGER_EVENT, "", "PT5M");
    event.subscription = "<QueryList><Query Id=\"0\"><Select Path=\"System\">*[System[EventID=7045]]</Select>"
                         "</Query></QueryList>";
    event.repetition = "PT1H";
    event.enabled = false;
    d.triggers.push_back(event);
    TaskDefTrigger daily = trigger(TASK_TRIGGER_DAILY);
    daily.start = "2030-01-01T03:00:00";
    daily.days = 3;
    d.triggers.push_back(daily);
    d.group = "Users";
    d.runLevel = TASK_RUNLEVEL_HIGHEST;
    d.hidden = true;
    d.enabled = false;

    std::string text = taskDefText(d);
    EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos) << "one line";
    TaskDef read;
    ASSERT_TRUE(parseTaskDefText(text.c_str(), read));
    EXPECT_EQ(taskDefText(read), text);
    EXPECT_TRUE(diffTaskDefs(d, read).empty()) << joined(diffTaskDefs(d, read));
    EXPECT_EQ(read.actions[1].parameters, "a|b,c%d\tline\r\n");
    EXPECT_EQ(read.triggers[1].subscription, event.subscription);
    EXPECT_EQ(read.triggers[2].days, 3);
}

// A text must begin with "v1", and each item it holds must be complete. Unknown items such as
// colour=blue are skipped while known ones like hidden=1 are still read, and a null text is
// refused.
TEST(TaskDefinition, OtherTextsAreRefusedAndUnknownItemsSkipped)
{
    struct Case {
        const char* text;
        bool read;
    } cases[] = {
        {"", false},
        {"C:\\Tools\\tool.exe /run", false}, // a program, as the parameters were kept
        {"v2|exec=a,b", false},              // a later form
        {"v1|exec=a", false},                // a field is missing
        {"v1|trigger=9,,", false},
        {"v1|nothing", false},
        {"v1", true},
        {"v1|exec=a,b|colour=blue|hidden=1", true},
    };
    for (const Case& c : cases) {
        TaskDef read;
        EXPECT_EQ(parseTaskDefText(c.text, read), c.read) << c.text;
    }
    TaskDef read;
    ASSERT_TRUE(parseTaskDefText("v1|exec=a,b|colour=blue|hidden=1", read));
    EXPECT_TRUE(read.hidden);
    ASSERT_EQ(read.actions.size(), 1u);
    EXPECT_EQ(read.actions[0].program, "a");
    EXPECT_FALSE(parseTaskDefText(nullptr, read));
}

// Each case changes a copy of base and compares the joined description. A difference only in case
// is no change, and a changed or disabled trigger is told as one added and one removed. The SID
// S-1-5-18 is told as SYSTEM.
TEST(TaskDefinition, EachChangeIsDescribed)
{
    struct Case {
        const char* what;
        void (*change)(TaskDef&);
        const char* described;
    } cases[] = {
        {"same", [](TaskDef&) {}, ""},
        {"case only",
         [](TaskDef& d) {
             d.actions[0].program = "c:\\tools\\TOOL.EXE";
             d.user = "TESTER";
         },
         ""},
        {"logon of a user", [](TaskDef& d) { d.triggers[0] = trigger(TASK_TRIGGER_LOGON, "alice", "PT30S"); },
         "trigger added: at logon of alice after PT30S; trigger removed: at logon of any user"},
        {"boot", [](TaskDef& d) { d.triggers.push_back(trigger(TASK_TRIGGER_BOOT)); },
         "trigger added: at system start"},
        {"time",
         [](TaskDef& d) {
             TaskDefTrigger t = trigger(TASK_TRIGGER_TIME);
             t.start = "2030-05-01T10:00:00";
             t.repetition = "PT10M";
             d.triggers.push_back(t);
         },
         "trigger added: once at 2030-05-01T10:00:00, repeated every PT10M"},
        {"daily",
         [](TaskDef& d) {
             TaskDefTrigger t = trigger(TASK_TRIGGER_DAILY);
             t.start = "2030-05-01T10:00:00";
             t.days = 2;
             d.triggers.push_back(t);
         },
         "trigger added: every 2 day(s) from 2030-05-01T10:00:00"},
        {"event",
         [](TaskDef& d) {
             TaskDefTrigger t = trigger(TASK_TRIGGER_EVENT);
             t.subscription = "*[System[EventID=4625]]";
             d.triggers.push_back(t);
         },
         "trigger added: on the event *[System[EventID=4625]]"},
        {"idle, registration, session",
         [](TaskDef& d) {
             d.triggers.push_back(trigger(TASK_TRIGGER_IDLE));
             d.triggers.push_back(trigger(TASK_TRIGGER_REGISTRATION));
             d.triggers.push_back(trigger(TASK_TRIGGER_SESSION_STATE_CHANGE));
         },
         "trigger added: when the computer is idle; trigger added: when the task is registered; trigger "
         "added: "
         "on a change of session"},
        {"trigger switched off", [](TaskDef& d) { d.triggers[0].enabled = false; },
         "trigger added: at logon of any user (trigger disabled); trigger removed: at logon of any user"},
        {"no trigger", [](TaskDef& d) { d.triggers.clear(); }, "trigger removed: at logon of any user"},
        {"system", [](TaskDef& d) { d.user = "SYSTEM"; }, "runs as SYSTEM instead of user tester"},
        {"group",
         [](TaskDef& d) {
             d.user = "";
             d.group = "Users";
         },
         "runs as group Users instead of user tester"},
        {"logon type", [](TaskDef& d) { d.logonType = TASK_LOGON_S4U; },
         "logon type S4U instead of InteractiveToken"},
        {"highest", [](TaskDef& d) { d.runLevel = TASK_RUNLEVEL_HIGHEST; }, "run level raised to highest"},
        {"hidden", [](TaskDef& d) { d.hidden = true; }, "now hidden"},
        {"disabled", [](TaskDef& d) { d.enabled = false; }, "now disabled"},
        {"second action",
         [](TaskDef& d) {
             d.actions.push_back({true, "C:\\Temp\\x.cmd", ""});
         },
         "action added: C:\\Temp\\x.cmd"},
        {"several",
         [](TaskDef& d) {
             d.triggers.push_back(trigger(TASK_TRIGGER_BOOT, "", "PT1M"));
             d.user = "S-1-5-18";
             d.runLevel = TASK_RUNLEVEL_HIGHEST;
             d.hidden = true;
         },
         "trigger added: at system start after PT1M; runs as SYSTEM instead of user tester; run level raised "
         "to "
         "highest; now hidden"},
    };
    for (const Case& c : cases) {
        TaskDef before = base(), after = base();
        c.change(after);
        EXPECT_EQ(joined(diffTaskDefs(before, after)), c.described) << c.what;
        // And back: every change the other way is told too.
        EXPECT_EQ(diffTaskDefs(after, before).size(), diffTaskDefs(before, after).size()) << c.what;
    }
    // The reverse of raising the run level, hiding and disabling is told in the same order, in
    // words of its own.
    TaskDef shown = base(), hidden = base();
    hidden.hidden = true;
    hidden.runLevel = TASK_RUNLEVEL_HIGHEST;
    hidden.enabled = false;
    EXPECT_EQ(joined(diffTaskDefs(hidden, shown)),
              "run level lowered to least privilege; no longer hidden; now enabled");
}

// The built-in accounts are known by SID, by name in any case, or by LocalSystem, and all map to
// one name each. Any other account is returned unchanged, and an empty one stays empty.
TEST(TaskDefinition, LocalSystemHasOneName)
{
    struct Case {
        const char* account;
        const char* canonical;
    } cases[] = {
        {"S-1-5-18", "SYSTEM"},
        {"nt authority\\system", "SYSTEM"},
        {"LocalSystem", "SYSTEM"},
        {"S-1-5-19", "LOCAL SERVICE"},
        {"NT AUTHORITY\\NETWORK SERVICE", "NETWORK SERVICE"},
        {"DOMAIN\\alice", "DOMAIN\\alice"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalAccount(c.account), c.canonical) << c.account;
}
