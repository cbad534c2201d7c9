#include "plugin/plg_base.h"

namespace plugin {

namespace {
std::atomic<uint32_t> ObjectDNACounter{0};
}  // namespace

uint32_t NewObjectDNA() { return ObjectDNACounter.fetch_add(1) + 1; }

void InnerEx::UnsubscribeAll() {
  util::MutexLock lk(mu_);
  topics_.clear();
}

void InnerEx::Release() {
  ReleaseFlag.store(1);
  util::MutexLock lk(mu_);
  plg_ = nullptr;
}

void InnerEx::SetPlg(PlgBase* plg) {
  util::MutexLock lk(mu_);
  plg_ = plg;
}

PlgBase* InnerEx::Plg() const {
  util::MutexLock lk(mu_);
  return plg_;
}

void InnerEx::Subscribe(const std::string& topic) {
  util::MutexLock lk(mu_);
  topics_.push_back(topic);
}

size_t InnerEx::SubscriptionCount() const {
  util::MutexLock lk(mu_);
  return topics_.size();
}

std::shared_ptr<InnerEx> NewInnerEx() { return std::make_shared<InnerEx>(); }

void PlgBase::CheckDNA() {
  if (PlugDNA == 0) PlugDNA = NewObjectDNA();
}

void PlgBase::Release() {
  ReleaseFlag.store(1);
  if (StatusOutputEx) StatusOutputEx->Release();
  if (InputEx) {
    InputEx->UnsubscribeAll();
    InputEx->Release();
  }
  if (OutputEx) {
    OutputEx->UnsubscribeAll();
    OutputEx->Release();
  }
}

std::string PlugIdArg(const std::vector<std::any>& args) {
  if (args.empty()) return "";
  if (const auto* s = std::any_cast<std::string>(&args[0])) return *s;
  if (const auto* p = std::any_cast<const char*>(&args[0])) return *p ? *p : "";
  return "";
}

}  // namespace plugin
