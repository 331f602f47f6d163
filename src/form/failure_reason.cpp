/*
 * Turns a captured exception back into the reason text by rethrowing it and choosing the text by
 * its type.
 */
#include "form/failure_reason.h"

#include "form/printable.h"
#include "form/status.h"

#include <new>

namespace runtime {

std::string failure_reason(const std::exception_ptr& failure) {
    try {
        // Rethrowing is the only way to learn the stored exception's type.
        std::rethrow_exception(failure);
    } catch (const RuntimeError& error) {
        return error.what();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        return printable(error.what());
    } catch (...) {
        return "an exception of unknown type";
    }
}

} // namespace runtime
