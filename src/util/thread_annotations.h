// Clang's thread-safety attributes, checked with -Wthread-safety (the fuzz
// build compiles with clang and turns them on); nothing under other compilers.
// Shared state names the mutex that guards it (GUARDED_BY), functions name the
// mutex they need held (REQUIRES) or must not hold (EXCLUDES).
#pragma once

#if defined(__clang__)
#define RTCM_THREAD_ATTR(x) __attribute__((x))
#else
#define RTCM_THREAD_ATTR(x)
#endif

#define CAPABILITY(x) RTCM_THREAD_ATTR(capability(x))
#define SCOPED_CAPABILITY RTCM_THREAD_ATTR(scoped_lockable)
#define GUARDED_BY(x) RTCM_THREAD_ATTR(guarded_by(x))
#define PT_GUARDED_BY(x) RTCM_THREAD_ATTR(pt_guarded_by(x))
#define REQUIRES(...) RTCM_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) RTCM_THREAD_ATTR(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) RTCM_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) RTCM_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define RELEASE(...) RTCM_THREAD_ATTR(release_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) RTCM_THREAD_ATTR(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) RTCM_THREAD_ATTR(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) RTCM_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS RTCM_THREAD_ATTR(no_thread_safety_analysis)
