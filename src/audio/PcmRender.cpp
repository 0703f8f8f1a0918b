#include "audio/PcmRender.h"

#include <cstring>

namespace zv {

RenderBlockSlot::~RenderBlockSlot()
{
    // The owner stops the audio thread's calls before the slot goes away.
    delete m_current.exchange(nullptr);
    for (const Retired &r : m_retired)
        delete r.block;
}

void RenderBlockSlot::set(RenderBlock block)
{
    auto *fresh = block ? new RenderBlock(std::move(block)) : nullptr;
    std::lock_guard lock(m_ownerMutex);
    RenderBlock *old = m_current.exchange(fresh);
    if (old) {
        // A render call that began after the exchange sees the new block. If none is running now, no call
        // can hold the old one; otherwise it is freed once a later call has completed (one audio thread).
        if (!m_inRender.load())
            delete old;
        else
            m_retired.push_back({old, m_rendered.load()});
    }
    collect();
}

RenderBlock RenderBlockSlot::get() const
{
    std::lock_guard lock(m_ownerMutex);
    RenderBlock *current = m_current.load();
    return current ? *current : RenderBlock();
}

void RenderBlockSlot::collect()
{
    const std::uint64_t rendered = m_rendered.load();
    const bool idle = !m_inRender.load();
    std::erase_if(m_retired, [&](const Retired &r) {
        if (idle || rendered > r.renderedWhenRetired) {
            delete r.block;
            return true;
        }
        return false;
    });
}

int RenderBlockSlot::render(AudioUnitPlayer *player, std::uint32_t *flags, const RenderTimeStamp *timeStamp,
                            std::uint32_t bus, std::uint32_t frames, PcmBufferList *buffers)
{
    for (std::uint32_t i = 0; i < buffers->numberBuffers; i++)
        std::memset(buffers->buffers[i].data, 0, buffers->buffers[i].dataByteSize);
    m_inRender.store(true);
    int status = 0;
    if (RenderBlock *block = m_current.load())
        status = (*block)(player, flags, timeStamp, bus, frames, buffers);
    m_rendered.fetch_add(1);
    m_inRender.store(false);
    return status;
}

} // namespace zv
