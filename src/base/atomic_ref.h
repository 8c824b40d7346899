// SPDX-License-Identifier: MIT
// Atomic access to the plain fields of memory that other threads and
// processes share: std::atomic_ref, or where the C++ library has none yet
// (libc++ before 19, as the WebAssembly build uses) the same operations on
// the compiler's atomic built-ins.
#pragma once

#include <atomic>

namespace roravuze {

#if defined(__cpp_lib_atomic_ref)
template <typename T>
using AtomicRef = std::atomic_ref<T>;
#else
template <typename T>
class AtomicRef {
 public:
  static constexpr bool is_always_lock_free = __atomic_always_lock_free(sizeof(T), 0);

  explicit AtomicRef(T& object) : object_(&object) {}

  T load(std::memory_order order = std::memory_order_seq_cst) const {
    T value;
    __atomic_load(object_, &value, static_cast<int>(order));
    return value;
  }
  void store(T value, std::memory_order order = std::memory_order_seq_cst) const {
    __atomic_store(object_, &value, static_cast<int>(order));
  }
  T exchange(T value, std::memory_order order = std::memory_order_seq_cst) const {
    T previous;
    __atomic_exchange(object_, &value, &previous, static_cast<int>(order));
    return previous;
  }
  bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) const {
    return __atomic_compare_exchange(object_, &expected, &desired, false, static_cast<int>(success),
                                     static_cast<int>(failure));
  }
  bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                             std::memory_order failure) const {
    return __atomic_compare_exchange(object_, &expected, &desired, true, static_cast<int>(success),
                                     static_cast<int>(failure));
  }

 private:
  T* object_;
};
#endif

template <typename T>
AtomicRef<T> atomicRef(T& object) {
  return AtomicRef<T>(object);
}

}  // namespace roravuze
