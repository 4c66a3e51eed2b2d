#include <windows.h>

#include <dxgi.h>

#include <vector>

#include "platform/graphics.hpp"
#include "platform/graphics_adapters.hpp"

namespace norb::platform {
namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&&) = delete;
  ComRef& operator=(ComRef&&) = delete;
  ~ComRef() {
    if (pointer_ != nullptr) {
      pointer_->Release();
    }
  }
  T** out() { return &pointer_; }
  T* operator->() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

}  // namespace

bool has_hardware_renderer() {
  ComRef<IDXGIFactory1> factory;
  if (FAILED(
          CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.out())))) {
    // Without DXGI nothing can be learnt; the web view picks its own renderer.
    return true;
  }
  std::vector<GraphicsAdapter> adapters;
  for (UINT index = 0;; ++index) {
    ComRef<IDXGIAdapter1> adapter;
    if (factory->EnumAdapters1(index, adapter.out()) == DXGI_ERROR_NOT_FOUND) {
      break;
    }
    DXGI_ADAPTER_DESC1 description{};
    if (SUCCEEDED(adapter->GetDesc1(&description))) {
      adapters.push_back({description.VendorId, description.DeviceId,
                          (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0});
    }
  }
  return any_hardware_adapter(adapters);
}

}  // namespace norb::platform
