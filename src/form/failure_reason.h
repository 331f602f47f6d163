// What ended the program, in our words, whatever was thrown: the text of
// the line "rays: run-time error: ..." with which every platform's entry
// tells the user, each its own way (standard error, a message box, the page).
#pragma once

#include <exception>
#include <string>

namespace runtime {

// A run-time error's own text (ours, already printable); "out of memory";
// any other exception's text through printable(), as it may hold anything.
std::string failure_reason(const std::exception_ptr& failure);

} // namespace runtime
