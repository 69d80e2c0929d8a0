#include "host/run/listing_order.h"

namespace kin::host {

std::vector<Result<std::string>> ListingOrder::Add(
    size_t index, Result<std::string> listing) {
  listings_[index].emplace(std::move(listing));
  std::vector<Result<std::string>> due;
  while (next_ < listings_.size() && listings_[next_].has_value()) {
    due.push_back(std::move(*listings_[next_]));
    listings_[next_].reset();
    ++next_;
  }
  return due;
}

}  // namespace kin::host
