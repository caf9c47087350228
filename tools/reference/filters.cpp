/*
 * Looks textbook filters up in one table by exact name, with null for an unknown one. The names in
 * a message come from the same table, so a new filter shows up there as soon as it has its entry.
 */
#include "reference/filter.h"

#include <cstdio>

namespace reference {

// Each filter's file defines its entry.
extern const filter one_euro;
extern const filter kalman;
extern const filter linear;

namespace {

// In the order a message lists them.
const filter* const table[] = {&one_euro, &kalman, &linear};

}  // namespace

const filter* find_filter(std::string_view name) {
    for (const filter* f : table) {
        if (name == f->name) {
            return f;
        }
    }
    return nullptr;
}

std::string filter_names() {
    constexpr size_t count = sizeof table / sizeof table[0];
    std::string names;
    for (size_t i = 0; i < count; ++i) {
        // Three entries get "", ", " and " or " in turn.
        names += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        names += table[i]->name;
    }
    return names;
}

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace reference
