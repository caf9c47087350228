// A receiver of the host log that chooses its messages: each message gets
// the answer its receiver gives for its priority, tag and format, whether
// the log keeps the answers or asks every time, and a kept answer is asked
// again once forgotten.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "quillon_host/log_sink.h"

namespace {

using quillon_host::log_wants;

constexpr const char* dropped = "dropped %d";
constexpr const char* said = "said %d";
constexpr const char* taken = "taken %d %s";

// Answers by format, priority and tag: "said" is text at error priority
// under "T", nothing at debug priority or under another tag; `flipped`
// turns every answer of "dropped" into text.
struct chooser {
    bool flipped = false;
    std::map<std::tuple<int, std::string, const char*>, int> asked;
    std::vector<std::string> texts;
    std::vector<std::string> arguments;

    static log_wants choose(void* data, int priority, const char* tag, const char* format) {
        chooser& c = *static_cast<chooser*>(data);
        ++c.asked[std::make_tuple(priority, std::string(tag), format)];
        if (format == dropped) {
            return c.flipped ? log_wants::text : log_wants::nothing;
        }
        if (format == said) {
            return priority == ANDROID_LOG_ERROR && std::string(tag) == "T" ? log_wants::text
                                                                            : log_wants::nothing;
        }
        if (format == taken) {
            return log_wants::arguments;
        }
        return std::string(tag) == "T" ? log_wants::text : log_wants::nothing;
    }
    static void text(void* data, int priority, const char* tag, const char* text) {
        static_cast<chooser*>(data)->texts.push_back(std::to_string(priority) + "/" + tag + ": " +
                                                     text);
    }
    static void take(void* data, int, const char* tag, const char*, va_list args) {
        const int number = va_arg(args, int);
        const char* word = va_arg(args, const char*);
        static_cast<chooser*>(data)->arguments.push_back(std::string(tag) + ": " +
                                                         std::to_string(number) + " " + word);
    }

    quillon_host::log_receiver receiver() {
        quillon_host::log_receiver r;
        r.context = this;
        r.choose = choose;
        r.text = text;
        r.arguments = take;
        return r;
    }
};

// Three rounds of the same messages.
void log_rounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        __android_log_print(ANDROID_LOG_DEBUG, "T", dropped, i);
        __android_log_print(ANDROID_LOG_DEBUG, "T", said, i);
        __android_log_print(ANDROID_LOG_ERROR, "T", said, i);
        __android_log_print(ANDROID_LOG_ERROR, "U", said, i);
        __android_log_print(ANDROID_LOG_DEBUG, "T", taken, i, "word");
    }
}

const std::vector<std::string> expected_texts = {"6/T: said 0", "6/T: said 1", "6/T: said 2"};
const std::vector<std::string> expected_arguments = {"T: 0 word", "T: 1 word", "T: 2 word"};

TEST(HostLogReceiver, EachMessageGetsItsOwnAnswerKeptOrNot) {
    struct way {
        const char* name;
        bool one_thread;
        bool keep;
        int asks_per_key;  // over three rounds
    };
    const way ways[] = {
        {"locked", false, false, 3},
        {"one thread, asked every time", true, false, 3},
        {"one thread, answers kept", true, true, 1},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.name);
        chooser c;
        if (w.one_thread) {
            quillon_host::set_one_thread_log_receiver(c.receiver(), w.keep);
        } else {
            quillon_host::set_log_receiver(c.receiver());
        }
        log_rounds(3);
        quillon_host::set_log_sink(nullptr, nullptr);
        EXPECT_EQ(c.texts, expected_texts);
        EXPECT_EQ(c.arguments, expected_arguments);
        // Each priority, tag and format is a question of its own: "said"
        // at two priorities and under two tags is asked as three.
        EXPECT_EQ(c.asked.size(), 5u);
        for (const auto& key : c.asked) {
            EXPECT_EQ(key.second, w.asks_per_key) << std::get<2>(key.first);
        }
    }
}

TEST(HostLogReceiver, ForgottenAnswersAreAskedAgain) {
    chooser c;
    quillon_host::set_one_thread_log_receiver(c.receiver(), true);
    __android_log_print(ANDROID_LOG_DEBUG, "T", dropped, 1);
    c.flipped = true;
    __android_log_print(ANDROID_LOG_DEBUG, "T", dropped, 2);  // the kept answer still holds
    quillon_host::forget_log_choices();
    __android_log_print(ANDROID_LOG_DEBUG, "T", dropped, 3);
    __android_log_print(ANDROID_LOG_DEBUG, "T", dropped, 4);
    quillon_host::set_log_sink(nullptr, nullptr);
    EXPECT_EQ(c.texts, (std::vector<std::string>{"3/T: dropped 3", "3/T: dropped 4"}));
    EXPECT_EQ(c.asked.size(), 1u);
    EXPECT_EQ(c.asked.begin()->second, 2);
}

TEST(HostLogReceiver, MoreFormatsThanTheLogKeepsStillGetTheirAnswers) {
    // Formats 32 bytes apart, as literals of one section may lie; beyond
    // the answers the log keeps, the receiver is asked every time.
    static char formats[1500][32];
    for (int i = 0; i < 1500; ++i) {
        std::snprintf(formats[i], sizeof formats[i], "f%d %%d", i);
    }
    chooser c;
    quillon_host::set_one_thread_log_receiver(c.receiver(), true);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1500; ++i) {
            // Under "T" as text, under "N" not at all.
            __android_log_print(ANDROID_LOG_INFO, i % 3 == 0 ? "T" : "N", formats[i], round);
        }
    }
    quillon_host::set_log_sink(nullptr, nullptr);
    ASSERT_EQ(c.texts.size(), 1000u);
    EXPECT_EQ(c.texts[0], "4/T: f0 0");
    EXPECT_EQ(c.texts[499], "4/T: f1497 0");
    EXPECT_EQ(c.texts[999], "4/T: f1497 1");
    EXPECT_EQ(c.asked.size(), 1500u);
}

}  // namespace
