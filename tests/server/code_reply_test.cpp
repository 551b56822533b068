// The Code replies and their neighbours, fed to the handlers directly: one
// table of reply variants read by the position handler (OnCodeResult), the
// by-name handlers (user name, registration by mobile, nickname) and the
// privacy handler, with what each leaves in the description text.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "websvc_support/handler_fixture.h"

namespace {

using websvc_test::el;
using websvc_test::envelope;
using websvc_test::HandlerTest;
using websvc_test::reply;

// The library's error constants are cast to int here so they can fill the int columns of the table
// and compare directly with the int answers the handlers give.
constexpr int k_bad = static_cast<int>(k_websvc_bad_reply);
constexpr int k_io = static_cast<int>(k_websvc_io_failed);
// Each handler run starts with this text in the description. A row whose description column is
// nullopt expects the text to still be there afterwards, which is how "left as it was" is checked.
const std::string k_before = "before";

// One row describes one reply variant: the transport code and text given to all three handlers,
// and then what each handler answers and leaves in the description.
struct row_t {
    std::string name;
    unsigned int transport;  // 0: the text is delivered
    std::string text;        // a reply of "UpdateUserName" unless said otherwise
    int code_result;
    std::optional<std::string> code_describe;  // nullopt: left as it was
    // This is the pair OnUpdateUserName answers with: first its status code, then the value read
    // from the reply. For example, a Code of 3 gives {0, 3}.
    std::pair<int, int> by_name;
    std::optional<std::string> by_name_describe;
    // OnGetPrivacy reads the same text. In this table it picks up a number only when the result
    // element holds digits itself (7 and 5 in the rows below). On a transport failure it passes
    // the transport code on.
    std::pair<int, int> privacy;
};

// Every row goes through three handlers, so the table shows where they differ. A bare "7" gives 7
// to OnCodeResult and OnGetPrivacy but {0, 0} to OnUpdateUserName. Another operation's reply still
// gives 9 to OnCodeResult, while the by-name handler answers k_bad.
TEST_F(HandlerTest, CodeReplyVariantsAcrossTheHandlers) {
    const std::string op = "UpdateUserName";
    // r wraps content in a reply of op. Only the rows that name another operation, or write the
    // envelope by hand, leave it out.
    const auto r = [&](const std::string& content) { return reply(op, content); };
    const row_t rows[] = {
        {"code 0 with description",
         0,
         r(el("Code", "0") + el("Description", "fine")),
         0,
         "fine",
         {0, 0},
         std::nullopt,
         {0, 0}},
        {"code 3 with description",
         0,
         r(el("Code", "3") + el("Description", "Name taken")),
         3,
         "Name taken",
         {0, 3},
         "Name taken",
         {0, 0}},
        {"empty description",
         0,
         r(el("Code", "3") + el("Description", "")),
         3,
         "",
         {0, 3},
         std::nullopt,
         {0, 0}},
        {"no description", 0, r(el("Code", "3")), 3, std::nullopt, {0, 3}, std::nullopt, {0, 0}},
        {"empty code",
         0,
         r(el("Code", "") + el("Description", "why")),
         0,
         "why",
         {0, -99},
         "why",
         {0, 0}},
        {"negative code",
         0,
         r(el("Code", "-2") + el("Description", "no")),
         -2,
         "no",
         {0, -2},
         "no",
         {0, 0}},
        // Without a Code child the result element's own number is read.
        {"number instead of code", 0, r("7"), 7, std::nullopt, {0, 0}, std::nullopt, {0, 7}},
        {"digit then letters", 0, r("5abc"), 5, std::nullopt, {0, 0}, std::nullopt, {0, 5}},
        {"letters", 0, r("abc"), 0, std::nullopt, {0, 0}, std::nullopt, {0, 0}},
        {"empty result", 0, r(""), 0, std::nullopt, {0, 0}, std::nullopt, {0, 0}},
        // A Description before the Code does not follow it.
        {"description first",
         0,
         r(el("Description", "early") + el("Code", "4")),
         4,
         std::nullopt,
         {0, 4},
         "early",
         {0, 0}},
        {"indented",
         0,
         reply(op, el("Code", "6") + "\n      " + el("Description", "spaced"), true),
         6,
         "spaced",
         {0, 6},
         "spaced",
         {0, 0}},
        {"no result element",
         0,
         envelope("<UpdateUserNameResponse xmlns=\"x\" />"),
         k_bad,
         std::nullopt,
         {k_bad, -99},
         std::nullopt,
         {0, 0}},
        {"another operation's reply",
         0,
         reply("Other", el("Code", "9")),
         9,
         std::nullopt,
         {k_bad, -99},
         std::nullopt,
         {0, 0}},
        {"not xml", 0, "\r\nplain text", k_bad, std::nullopt, {k_bad, -99}, std::nullopt, {0, 0}},
        {"transport failure",
         k_websvc_io_failed,
         "",
         k_io,
         std::nullopt,
         {k_io, -99},
         std::nullopt,
         {k_io, 0}},
    };
    for (const row_t& row : rows) {
        // A non-zero transport code comes with a null text, as a failed transfer delivers it. In
        // that case the row's text is never read.
        const char* text = row.transport ? nullptr : row.text.c_str();
        SCOPED_TRACE(row.name);

        // The description is reset before each handler. Without this, text left by the previous
        // handler or row could decide a "left as it was" check.
        set_describe(k_before);
        const auto [code] =
            answer_of<int>([&](callback_m* d) { s_->OnCodeResult(row.transport, text, d); });
        EXPECT_EQ(code, row.code_result);
        // value_or turns nullopt into k_before. One comparison then covers both a description the
        // handler wrote and one it left alone.
        EXPECT_EQ(describe(), row.code_describe.value_or(k_before));

        set_describe(k_before);
        const auto [by_name, value] = answer_of<int, int>(
            [&](callback_m* d) { s_->OnUpdateUserName(row.transport, text, d); });
        EXPECT_EQ(std::make_pair(by_name, value), row.by_name);
        EXPECT_EQ(describe(), row.by_name_describe.value_or(k_before));

        // After OnGetPrivacy only its two answers are checked, not the description.
        const auto [privacy_code, privacy] =
            answer_of<int, int>([&](callback_m* d) { s_->OnGetPrivacy(row.transport, text, d); });
        EXPECT_EQ(std::make_pair(privacy_code, privacy), row.privacy);
    }
}

TEST_F(HandlerTest, ByNameHandlersEachReadTheirOwnOperation) {
    // A missing Code is 0 and an empty one -99, for registration by mobile
    // too; the nickname check is true for any non-zero Code.
    const struct {
        // The same inner XML is wrapped once as a RegisterUserByMobile reply and once as a
        // NickNameExists reply. Each handler reads the Code from its own operation's response.
        std::string content;
        std::pair<int, int> registration;
        std::pair<int, bool> nickname;
    } cases[] = {
        {"", {0, 0}, {0, false}},
        {el("Code", ""), {0, -99}, {0, true}},
        {el("Code", "0"), {0, 0}, {0, false}},
        {el("Code", "1"), {0, 1}, {0, true}},
        {el("Code", "-5"), {0, -5}, {0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string registration = reply("RegisterUserByMobile", c.content);
        const auto [rc, rv] = answer_of<int, int>(
            [&](callback_m* d) { s_->OnRegisterUserByMobile(0, registration.c_str(), d); });
        EXPECT_EQ(std::make_pair(rc, rv), c.registration);
        const std::string nickname = reply("NickNameExists", c.content);
        const auto [nc, nv] = answer_of<int, bool>(
            [&](callback_m* d) { s_->OnNickNameExists(0, nickname.c_str(), d); });
        EXPECT_EQ(std::make_pair(nc, nv), c.nickname);
    }
    // Failures answer false, whatever follows.
    const auto [nc, nv] = answer_of<int, bool>([&](callback_m* d) {
        // An UpdateUserName reply given to the nickname handler is refused with k_bad, even though
        // its Code of 1 would otherwise answer true.
        s_->OnNickNameExists(0, reply("UpdateUserName", el("Code", "1")).c_str(), d);
    });
    EXPECT_EQ(nc, k_bad);
    EXPECT_FALSE(nv);
    // A timeout with a null text passes k_websvc_timed_out through as the code and still answers
    // false.
    const auto [tc, tv] = answer_of<int, bool>(
        [&](callback_m* d) { s_->OnNickNameExists(k_websvc_timed_out, nullptr, d); });
    EXPECT_EQ(tc, static_cast<int>(k_websvc_timed_out));
    EXPECT_FALSE(tv);
}

}  // namespace
