#pragma once
// The first picture drawn through the grey-level program waits for the driver
// to build that program and, under a software renderer, to compile its code
// for each kind of texture it samples (grey or colour, sides a power of two or
// not: a large picture's tiles have all four). With no shader cache that held
// the frame that first showed a picture for 190-265 ms. The window does that
// work in its first frames instead, one piece a frame, by drawing a picture of
// each kind into one pixel of the back buffer before the frame's clear.
#include <memory>

namespace quarvel {

class TextureBackend;

class PictureDrawWarmUp {
 public:
  bool done() const;
  // Does the next piece. The window's context is current, the frame's draw
  // data is made and the back buffer is not yet cleared for it (the clear
  // covers the pixel drawn). fb_width and fb_height: the back buffer's size.
  void step(const std::shared_ptr<TextureBackend>& textures, int fb_width, int fb_height);

 private:
  int next_ = 0;
};

}  // namespace quarvel
