#pragma once
// The loop the FFmpeg decoders share: packets of one stream read and sent
// to its decoder until a decoded frame comes out, and the decoder drained
// at the end of the file.

#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace cq::media {

// The next decoded frame of `stream` into `frame`: 1; 0 at the end; -1 with
// `error` ("decoding failed: …"), after which a call reads on. `draining`
// is set once the empty packet that drains the decoder was sent, and must
// be cleared with the decoder's flush (a seek). A file cut short ends where
// it is cut. At most 100000 packets are read in one call.
// `beforeSend`, when set, sees each packet of the stream just before it
// goes to the decoder (to set the decoder's skipping for it).
struct PacketHook {
    void (*call)(void* context, AVCodecContext* codec, const AVPacket* packet) = nullptr;
    void* context = nullptr;
};
int receiveFrame(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, AVFrame* frame, int stream,
                 bool& draining, std::string& error, const PacketHook& beforeSend = {});

}  // namespace cq::media
