// One movie's packets, read one ahead, for merging two movies by time. Internal to the
// export's core.
#pragma once

#include <functional>
#include <string>

#include "av_handles.h"

class PacketReader {
public:
    // Reads the first wanted packet at once. A packet missing its pts or its dts gets
    // the other. Throws std::runtime_error naming path when the movie cannot be read.
    PacketReader(AVFormatContext* movie, std::string path,
                 std::function<bool(int streamIndex)> wanted);

    // Whether a packet is there to take.
    bool Left() const { return left_; }
    // The packet to take, while Left(); the caller may write or unreference it.
    AVPacket* Packet() const { return packet_.get(); }
    void Advance() { left_ = Next(); }

private:
    bool Next();

    AVFormatContext* movie_;
    std::string path_;
    std::function<bool(int)> wanted_;
    av::PacketPtr packet_;
    bool left_ = false;
};
