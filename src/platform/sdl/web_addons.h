// The browser's stand-ins for the parts of SDL_image and SDL_ttf that the front end calls,
// with the same names and meanings: pictures decode through platform/picture.h (stb_image),
// text renders through stb_truetype. Only the browser build compiles them (web_addons.cpp).
#pragma once

#include <SDL.h>

inline constexpr int IMG_INIT_JPG = 1;
inline constexpr int IMG_INIT_PNG = 2;
int IMG_Init(int flags);
void IMG_Quit();
// A PNG or JPEG file as an RGBA32 surface; nullptr (see IMG_GetError) when it cannot be read.
SDL_Surface* IMG_Load(const char* file);
const char* IMG_GetError();

struct TTF_Font;
int TTF_Init();
int TTF_WasInit();
void TTF_Quit();
const char* TTF_GetError();
// The font of a TrueType file at `pixelSize` pixels (ascent to descent).
TTF_Font* TTF_OpenFont(const char* file, int pixelSize);
void TTF_CloseFont(TTF_Font* font);
int TTF_FontLineSkip(const TTF_Font* font);
int TTF_SizeUTF8(TTF_Font* font, const char* text, int* w, int* h);
// White-on-transparent text (the colour's alpha scales the coverage), ARGB8888.
SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color color);
