// What `--list` and `--dry-run` give for each input of a run, kept until
// it can be written in the order of the inputs, however the children end.
#ifndef KIN_HOST_RUN_LISTING_ORDER_H_
#define KIN_HOST_RUN_LISTING_ORDER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace kin::host {

class ListingOrder {
 public:
  // For inputs 0 to `inputs - 1`.
  explicit ListingOrder(size_t inputs) : listings_(inputs) {}

  // Keeps `listing` (the text, or the error) of input `index`, given once
  // for each input. Returns every listing now due, in the order of the
  // inputs: those of the inputs from the first not yet written up to the
  // first not yet given.
  std::vector<Result<std::string>> Add(size_t index,
                                       Result<std::string> listing);

 private:
  std::vector<std::optional<Result<std::string>>> listings_;
  size_t next_ = 0;  // the first input not written
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_LISTING_ORDER_H_
