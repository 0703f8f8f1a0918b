/*
 * Keeps the pixel buffer behind a mutex, so a reader on another thread copies either the old
 * handle or the new one, never a half-replaced one.
 */
#include "engine/BufferObject.h"

namespace zv {

std::shared_ptr<BufferObject> BufferObject::objectForPixbuffer(const PixelBuffer &buffer)
{
    auto object = std::make_shared<BufferObject>();
    object->setPixBuffer(buffer);
    return object;
}

PixelBuffer BufferObject::pixBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer;
}

void BufferObject::setPixBuffer(const PixelBuffer &buffer)
{
    std::lock_guard lock(m_mutex);
    m_buffer = buffer;
}

} // namespace zv
