#include "base/result.h"

#include <exception>
#include <new>
#include <system_error>

namespace kin {

Error ErrorFromCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return InvalidInput("out of memory");
  } catch (const std::system_error& e) {
    return IoError(e.what());
  } catch (const std::exception& e) {
    return InternalError(std::string("internal error: ") + e.what());
  } catch (...) {
    return InternalError("internal error: an exception of unknown type");
  }
}

}  // namespace kin
