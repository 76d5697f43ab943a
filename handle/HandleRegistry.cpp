#include "handle/HandleRegistry.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// Documents and pages are kept in sets of their own, so that a page passed as a document (or the
// other way round) is a handle never given out.
class HandleSet {
public:
    int32_t add(const void* handle) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_handles.insert(handle);
        } catch (const std::bad_alloc&) {
            return ZAMPDF_ERR_MEMORY;
        }
        return 0;
    }
    bool contains(const void* handle) noexcept {
        if (!handle) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handles.count(handle) != 0;
    }
    bool remove(const void* handle) noexcept {
        if (!handle) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool removed = m_handles.erase(handle) != 0;
        // With no handle left the set holds no memory either: a host that has freed everything
        // may unload the driver, whose static storage is all that points at the set's buckets.
        if (m_handles.empty()) std::unordered_set<const void*>().swap(m_handles);
        return removed;
    }

private:
    std::mutex m_mutex;
    std::unordered_set<const void*> m_handles;
};

// One set for each kind of handle, built in place on first use and never destroyed: a host may
// release its handles from its own static destructors, after those of this library have run.
template <typename Handle>
HandleSet& LiveHandles() {
    alignas(HandleSet) static unsigned char storage[sizeof(HandleSet)];
    static HandleSet* handles = new (storage) HandleSet;
    return *handles;
}

}  // namespace

int32_t RegisterDocument(const ZamPdfDoc* document) noexcept { return LiveHandles<ZamPdfDoc>().add(document); }
int32_t RegisterPage(const ZamPdfPage* page) noexcept { return LiveHandles<ZamPdfPage>().add(page); }
bool IsLiveDocument(const ZamPdfDoc* document) noexcept { return LiveHandles<ZamPdfDoc>().contains(document); }
bool IsLivePage(const ZamPdfPage* page) noexcept { return LiveHandles<ZamPdfPage>().contains(page); }
bool ForgetDocument(const ZamPdfDoc* document) noexcept { return LiveHandles<ZamPdfDoc>().remove(document); }
bool ForgetPage(const ZamPdfPage* page) noexcept { return LiveHandles<ZamPdfPage>().remove(page); }
