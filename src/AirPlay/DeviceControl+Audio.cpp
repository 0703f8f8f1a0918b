// The sound stream of a session: the RTP session of the sound SETUP, fed with the datagrams of the
// session's UDP sockets on their delegate queues.
#include "AirPlay/DeviceControl.h"

#include "raop/raop_rtp.h"

namespace zv {

namespace {

class RaopSoundSession final : public SoundSession {
public:
    explicit RaopSoundSession(raop_rtp_s *rtp) : m_rtp(rtp) {}
    ~RaopSoundSession() override { raop_rtp_destroy(m_rtp); }

    void start(quint16 controlPort, quint16 timingPort, quint16 dataPort) override
    {
        raop_rtp_start(m_rtp, controlPort, timingPort, dataPort);
    }
    Format format() const override
    {
        const alac_config *config = raop_rtp_get_config(m_rtp);
        return {config->bitDepth, config->numChannels, int(config->sampleRate)};
    }
    void flush(int nextSequence) override { raop_rtp_flush(m_rtp, nextSequence); }
    void stop() override { raop_rtp_stop(m_rtp); }
    void receiveData(const QByteArray &datagram) override
    {
        raop_rtp_receive_data(m_rtp, reinterpret_cast<const std::uint8_t *>(datagram.constData()), std::size_t(datagram.size()));
    }
    void receiveOther() override { raop_rtp_receive_other(m_rtp); }

private:
    raop_rtp_s *m_rtp;
};

} // namespace

std::shared_ptr<SoundSession> DeviceControl::makeSoundSession(const SoundSessionSetup &setup)
{
    raop_rtp_s *rtp = raop_rtp_init(setup.callbacks, setup.formatParameters.constData(), setup.key.data(),
                                    setup.iv.data(), setup.sendControl);
    return rtp ? std::make_shared<RaopSoundSession>(rtp) : nullptr;
}

} // namespace zv
