/*
 * Sorts the exception in flight by rethrowing it, so it must be called from a handler: with no
 * exception in flight, `throw;` terminates the process.
 */
#include "shell/errors.h"

#include <new>

namespace shell {

std::optional<std::string> MessageOfCurrentException() {
    try {
        throw;
    } catch (const EDisplayLost&) {
        // Caught ahead of std::exception, its base, which would turn it into a message.
        throw;
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::string(SOutOfMemory);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string(SUnknownError);
    }
}

}  // namespace shell
