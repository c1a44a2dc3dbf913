// The context thread: plain pthreads, because the stack size must be set.
#include "src/main/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "config/context.hpp"
#include "src/main/fatal.hpp"

namespace vorlu::shell {
namespace {

constexpr const char* kThreadStartFailed = "unable to create thread with 8MiB stack";
constexpr const char* kContextFailed = "failed to build the application context";

struct Job {
  std::optional<fw::PackagedAssets> assets;
  std::optional<fw::AppContext> context;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), "gen-context");
  try {
    job->context.emplace(context_thread_main(std::move(*job->assets)));
  } catch (const std::exception& e) {
    fatal(kContextFailed, e.what());
  } catch (...) {
    fatal(kContextFailed);
  }
  return nullptr;
}

}  // namespace

fw::AppContext context_thread_main(fw::PackagedAssets assets) {
  return config::generate_context(std::move(assets));
}

fw::AppContext build_context_on_thread(fw::PackagedAssets assets) {
  Job job;
  job.assets.emplace(std::move(assets));
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) fatal(kThreadStartFailed, std::strerror(rc));
  rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(kThreadStartFailed, std::strerror(rc));
  rc = pthread_join(thread, nullptr);
  if (rc != 0) fatal(kContextFailed, std::strerror(rc));
  if (!job.context) fatal(kContextFailed);
  return std::move(*job.context);
}

}  // namespace vorlu::shell
