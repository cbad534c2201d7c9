// A per-thread object, made on first use in a thread and destroyed when that
// thread ends. mingw-w64 runs C++ thread_local destructors after it has freed
// the thread's emulated TLS block, so on Windows the object lives on the heap
// and the threads library's exit hook destroys it.
#pragma once

#ifdef _WIN32
#include <pthread.h>
#endif

namespace util {

// The calling thread's T; one object per thread for each (T, Tag).
template <class T, class Tag = T>
T& PerThread() {
#ifdef _WIN32
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, [](void* p) { delete static_cast<T*>(p); });
    return k;
  }();
  thread_local T* obj = nullptr;  // trivially destructible: nothing runs at exit
  if (obj == nullptr) {
    obj = new T();
    pthread_setspecific(key, obj);
  }
  return *obj;
#else
  thread_local T obj;
  return obj;
#endif
}

}  // namespace util
