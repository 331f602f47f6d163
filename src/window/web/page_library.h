// The functions of page_library.js, as the web platform calls them.
#pragma once

#include <cstdint>

extern "C" {
void rays_page_watch(void (*frozen)(void* self), void* self);
bool rays_page_background();
int rays_page_screen_width();
int rays_page_screen_height();
void rays_page_present(const std::uint32_t* pixels, int width, int height, const int* rects, int count);
void rays_page_ended(const char* error);
}
