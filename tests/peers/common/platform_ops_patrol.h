/*
 * Serves shop patrol and people-counting operations from the shared property tree; patrol_op
 * returns nullopt for ops it does not handle. Each patrol op calls seed first, and seed fills only
 * lists that are absent, so fixture data takes precedence. History and analytics share one filter
 * (time range and serial) and then either page the matching records or count them per item name.
 * Added records store item names rather than ids, which is why analytics matches by name. People
 * counts are computed from the day of the month and never stored.
 */
#pragma once
// The simulated platform's shop patrol and pedestrian counting. Patrol items
// ("patrol_items": ID, Name) and patrol records ("patrol_history": ID, SN,
// DeviceName, ImageUrl, Items, CreateTime) come from the fixture, or from a
// small built-in set when it has none, so the screens show something; people
// counts are made up per day of the asked range from the day itself, so any
// range has data. History pages hold "patrol_page_size" records (10 by
// default; the first page is 1). Permissions: "power_value" (3 = counting
// allowed), "patrol_power_code" (1 = patrol allowed).

#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

namespace patrol_detail {

// "yyyy-MM-dd" of the local day n days before today: the built-in records
// fall into the screens' default range (the last week).
inline std::string days_ago(int n) {
    // Whole 24-hour periods are subtracted from now before converting to a local date.
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(n) * 24 * 3600;
    std::tm local{};
    localtime_r(&t, &local);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d", &local);
    return out;
}

inline void seed(ptree& tree) {
    // An existing but empty list counts as present and is left empty.
    if (!tree.get_child_optional("patrol_items")) {
        ptree& items = array_of(tree, "patrol_items");
        // Four built-in item names, given IDs 1 to 4.
        const char* names[] = {"卫生", "陈列", "安全", "服务"};
        for (int i = 0; i < 4; ++i) {
            ptree item;
            item.put("ID", std::to_string(i + 1));
            item.put("Name", names[i]);
            items.push_back({"", item});
        }
    }
    if (!tree.get_child_optional("patrol_history")) {
        ptree& history = array_of(tree, "patrol_history");
        // Comma-joined names from the item list, so analytics counts find them.
        const char* items[] = {"卫生", "陈列,安全", "卫生,服务", "安全", "卫生"};
        for (int i = 0; i < 5; ++i) {
            ptree r;
            // IDs 100 to 104 with an empty SN, so each record matches any requested serial.
            r.put("ID", std::to_string(100 + i));
            r.put("SN", "");
            r.put("DeviceName", "门店" + std::to_string(i % 2 + 1) + "号");
            r.put("ImageUrl", "/pictures/patrol-" + std::to_string(100 + i) + ".png");
            r.put("Items", items[i]);
            // Record i falls i days ago at hour 10+i; for example, i=2 gives "T12:30:00".
            r.put("CreateTime", days_ago(i) + "T1" + std::to_string(i) + ":30:00");
            history.push_back({"", r});
        }
    }
}

// "yyyy-MM-ddTHH:mm:ss" texts compare as times.
inline bool in_range(const std::string& t, const std::string& start, const std::string& end) {
    // Fixed-width fields make a text comparison work as a time comparison, and an empty bound is
    // open. An end given as a bare "yyyy-MM-dd" sorts before every time on that day, so that day's
    // records fall outside the range.
    return (start.empty() || t >= start) && (end.empty() || t <= end);
}

// The day after "yyyy-MM-dd" (proleptic Gregorian).
inline std::string next_day(const std::string& day) {
    // Fields are read at fixed offsets 0, 5 and 8.
    int y = std::stoi(day.substr(0, 4)), m = std::stoi(day.substr(5, 2)),
        d = std::stoi(day.substr(8, 2));
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A year divisible by 100 but not by 400 is not a leap year.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = m == 2 && leap ? 29 : days[m - 1];
    // Rolls over both month and year; "yyyy-12-31" becomes January 1 of the next year.
    if (++d > last) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
    return out;
}

inline bool is_time(const std::string& t) {
    // A loose shape check: at least ten characters, dashes at positions 4 and 7, and a leading
    // digit.
    return t.size() >= 10 && t[4] == '-' && t[7] == '-' &&
           std::isdigit(static_cast<unsigned char>(t[0]));
}

}  // namespace patrol_detail

inline std::optional<answer_t> patrol_op(op_context_t& c) {
    using namespace patrol_detail;
    const std::string& op = c.call.op;
    // The code reported for a stored record or patrol type.
    const int stored = 1;
    if (op == "GetPowerValue")
        return c.out.text_result(op, c.tree.get<std::string>("power_value", "3"));
    if (op == "CheckShopPatrolPower")
        return c.out.code_result(op, c.tree.get<int>("patrol_power_code", 1), std::nullopt);
    if (op == "GetPatrolTypes") {
        seed(c.tree);
        // After seed the list exists, so the pointer is not null.
        return c.out.list(op, c.tree.get_child_optional("patrol_items").get_ptr(),
                          "ShopPatrolItem");
    }
    if (op == "AddPatrolType") {
        seed(c.tree);
        ptree item;
        // Item IDs start at 1 and continue from the largest present.
        item.put("ID", std::to_string(next_id(c.tree, "patrol_items", 1)));
        item.put("Name", arg_text(c, "patrolName"));
        array_of(c.tree, "patrol_items").push_back({"", item});
        return c.out.code_result(op, stored, std::nullopt);
    }
    if (op == "RemovePatrolType") {
        seed(c.tree);
        // A trailing comma lets the loop split out the last id too: "3,5" yields "3" and "5". The
        // reply code is 1 if any id was removed.
        const std::string ids = arg_text(c, "patrolID") + ",";
        bool removed = false;
        for (std::size_t from = 0, comma; (comma = ids.find(',', from)) != std::string::npos;
             from = comma + 1)
            removed |= erase_item(c.tree, "patrol_items", "ID", ids.substr(from, comma - from));
        return c.out.code_result(op, removed ? 1 : 0, std::nullopt);
    }
    if (op == "GetPatrolHistory" || op == "GetPatrolAnalytics") {
        seed(c.tree);
        const std::string start = arg_text(c, "startTime"), end = arg_text(c, "endTime"),
                          sn = arg_text(c, "SN");
        ptree matching;
        for (const auto& r : c.tree.get_child("patrol_history")) {
            const std::string record_sn = r.second.get<std::string>("SN", "");
            // Records without an SN match any serial, and an empty SN argument matches every
            // record.
            if (in_range(r.second.get<std::string>("CreateTime", ""), start, end) &&
                (sn.empty() || record_sn.empty() || record_sn == sn))
                matching.push_back(r);
        }
        if (op == "GetPatrolHistory") {
            const int size = c.tree.get<int>("patrol_page_size", 10);
            // With a size of 10, page 3 covers matches 20 to 29. A missing or non-numeric
            // pageIndex gives 0, a negative start and an empty page.
            const int first = (arg_int(c, "pageIndex") - 1) * size;
            ptree page;
            int i = 0;
            for (const auto& r : matching)
                if (i++ >= first && first >= 0 && static_cast<int>(page.size()) < size)
                    page.push_back(r);
            // Addresses are added to copies on the page, so stored records keep their relative
            // paths. An empty ImageUrl stays empty because address_picture fills in only a missing
            // one.
            for (auto& r : page)
                address_picture(r.second, "patrol-" + r.second.get<std::string>("ID", ""), c.host);
            return c.out.list(op, &page, "ShopPatrolInfo");
        }
        // Records per item name: ID, Name, Count.
        ptree counts;
        // Each item gets an entry, including items with a count of zero.
        for (const auto& item : c.tree.get_child("patrol_items")) {
            const std::string name = item.second.get<std::string>("Name", "");
            int n = 0;
            for (const auto& r : matching) {
                // Wrapping names in commas matches whole names only.
                const std::string names = "," + r.second.get<std::string>("Items", "") + ",";
                n += names.find("," + name + ",") != std::string::npos;
            }
            ptree count;
            count.put("ID", item.second.get<std::string>("ID", ""));
            count.put("Name", name);
            count.put("Count", std::to_string(n));
            counts.push_back({"", count});
        }
        return c.out.list(op, &counts, "CountedHistory");
    }
    if (op == "AddPatrolHistory") {
        seed(c.tree);
        ptree r;
        // History IDs continue from 100 or from the largest present.
        const int id = next_id(c.tree, "patrol_history", 100);
        r.put("ID", std::to_string(id));
        r.put("SN", arg_text(c, "deviceID"));
        r.put("DeviceName", arg_text(c, "deviceName"));
        // The uploaded picture is kept and served back under its record.
        const std::string upload = arg_text(c, "imageFile");
        // The record's path is tied to its id, and the upload is kept under that id in
        // "patrol_pictures".
        r.put("ImageUrl", upload.empty() ? "" : "/pictures/patrol-" + std::to_string(id) + ".jpg");
        if (!upload.empty()) array_of(c.tree, "patrol_pictures").put(std::to_string(id), upload);
        std::string names;
        const std::string ids = arg_text(c, "patrolTypeIDs") + ",";
        // Unknown ids are skipped; names are joined with commas in the order given.
        for (std::size_t from = 0, comma; (comma = ids.find(',', from)) != std::string::npos;
             from = comma + 1)
            if (const ptree* item =
                    find_item(c.tree, "patrol_items", "ID", ids.substr(from, comma - from)))
                names += (names.empty() ? "" : ",") + item->get<std::string>("Name", "");
        r.put("Items", names);
        r.put("CreateTime", arg_text(c, "createTime"));
        // The length of the argument's text as received.
        r.put("ImageBytes", std::to_string(arg_text(c, "imageFile").size()));
        array_of(c.tree, "patrol_history").push_back({"", r});
        return c.out.text_result(op, std::to_string(stored));
    }
    if (op == "GetVcaAnalytics") {
        // Only the date part of startTime is used.
        std::string day = arg_text(c, "startTime").substr(0, 10);
        const std::string end = arg_text(c, "endTime");
        ptree days;
        // If either bound does not look like a date, the reply is an empty list.
        if (is_time(day) && is_time(end))
            for (int guard = 0; day <= end.substr(0, 10) && guard < 400;
                 ++guard, day = next_day(day)) {
                const int d = std::stoi(day.substr(8, 2));
                ptree count;
                count.put("Time", day + "T00:00:00");
                // Day of month 10 gives In 20+70%23 = 21 and Out 15+50%19 = 27; the same day of
                // the month gives the same values in every month.
                count.put("In", std::to_string(20 + (d * 7) % 23));
                count.put("Out", std::to_string(15 + (d * 5) % 19));
                days.push_back({"", count});
            }
        return c.out.list(op, &days, "CountedVca");
    }
    return std::nullopt;
}

}  // namespace platform
