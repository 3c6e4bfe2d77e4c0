// The Direct3D 11 presenter: a picture uploaded into one texture and drawn into the window by one
// triangle, letter- or pillar-boxed, with one of three filters, through a flip-model swap chain with
// or without vertical sync. Any failure is returned as 0; the host then presents through GDI.
#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi1_5.h>

#include <cstdlib>
#include <cstring>

#include "board.h"
#include "scaler.h"
#include "win_host.h"

namespace {

HWND g_wnd;
ID3D11Device* dev;
ID3D11DeviceContext* ctx;
BYTE tearing_ok;
IDXGISwapChain1* sc;
ID3D11RenderTargetView* rtv;
int bb_w, bb_h;
ID3D11Texture2D* tex;
int tex_w, tex_h;
ID3D11ShaderResourceView* srv;
ID3D11SamplerState* samp_point;
ID3D11SamplerState* samp_linear;
ID3D11VertexShader* vs;
ID3D11PixelShader* ps;
ID3D11Buffer* cbuf;
uint32_t padded[kPadPixels];
// Test hook: VELOCREST_TEST_D3D_LOST=N makes the Nth present fail as a lost device would, so that
// the host's fall-back to GDI can be exercised where no device is ever lost.
long lost_at, presents;

// The vertex stage needs no vertex data: vertex n of one triangle covering the viewport is
// p = (0,0), (2,0), (0,2), and p is also the texture coordinate, 0 to 1 across the viewport.
// The pixel stage samples at t, the position in source pixels: sharp takes the nearest texel, smooth
// blends linearly, and sharp-bilinear shows each source pixel flat over its middle and blends two
// neighbours only within half a source pixel / scale of their common edge, where scale is the
// whole number of output pixels a source pixel spans.
constexpr char kShader[] = R"(cbuffer Params : register(b0) {
    float2 src_size;
    float2 tex_size;
    float2 out_size;
    float mode;
    float pad;
};
Texture2D picture : register(t0);
SamplerState samp_point : register(s0);
SamplerState samp_linear : register(s1);

struct Varying {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

Varying vs_main(uint n : SV_VertexID) {
    Varying o;
    float2 p = float2((n * 2) & 2, n & 2);
    o.pos = float4(p.x * 2 - 1, 1 - p.y * 2, 0, 1);
    o.uv = p;
    return o;
}

float4 ps_main(Varying i) : SV_Target {
    float2 t = i.uv * src_size;
    float3 c;
    if (mode < 0.5) {
        c = picture.Sample(samp_point, (floor(t) + 0.5) / tex_size).rgb;
    } else if (mode < 1.5) {
        c = picture.Sample(samp_linear, t / tex_size).rgb;
    } else {
        float2 scale = max(floor(out_size / src_size), 1);
        float2 k = floor(t);
        float2 d = t - k - 0.5;
        float2 r = 0.5 - 0.5 / scale;
        float2 f = (d - clamp(d, -r, r)) * scale + 0.5;
        c = picture.Sample(samp_linear, (k + f) / tex_size).rgb;
    }
    return float4(c, 1);
}
)";

template <class T>
void release(T** p) {
    if (*p) {
        (*p)->Release();
        *p = nullptr;
    }
}

void release_all(void) {
    release(&srv);
    release(&tex);
    release(&rtv);
    release(&cbuf);
    release(&ps);
    release(&vs);
    release(&samp_point);
    release(&samp_linear);
    release(&sc);
    release(&ctx);
    release(&dev);
}

void log_failure(const char* what, HRESULT hr) {
    vrc_diag("Direct3D 11: %s failed (0x%08lx)", what, static_cast<unsigned long>(hr));
}

// A failed step of d3d_init: logged, everything made so far released.
int init_failed(const char* what, HRESULT hr) {
    log_failure(what, hr);
    release_all();
    return 0;
}

template <class F>
F proc_address(HMODULE module, const char* name) {
    FARPROC p = module ? GetProcAddress(module, name) : nullptr;
    F f;
    static_assert(sizeof p == sizeof f, "function pointers of one size");
    memcpy(&f, &p, sizeof f);
    return f;
}

// The render-target view of back buffer 0, and its size.
HRESULT make_target(void) {
    ID3D11Texture2D* bb = nullptr;
    HRESULT hr = sc->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&bb));
    if (FAILED(hr)) return hr;
    hr = dev->CreateRenderTargetView(bb, nullptr, &rtv);
    D3D11_TEXTURE2D_DESC d;
    bb->GetDesc(&d);
    bb->Release();
    bb_w = static_cast<int>(d.Width);
    bb_h = static_cast<int>(d.Height);
    return hr;
}

// The factory that made the device's adapter, with the frame latency set on the way.
HRESULT device_factory(IDXGIFactory2** factory) {
    IDXGIDevice1* dxgi = nullptr;
    HRESULT hr = dev->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(&dxgi));
    if (FAILED(hr)) return hr;
    dxgi->SetMaximumFrameLatency(1);
    IDXGIAdapter* adapter = nullptr;
    hr = dxgi->GetAdapter(&adapter);
    if (SUCCEEDED(hr)) {
        hr = adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory));
        adapter->Release();
    }
    dxgi->Release();
    return hr;
}

HRESULT make_swap_chain(IDXGIFactory2* factory) {
    IDXGIFactory5* f5 = nullptr;
    if (SUCCEEDED(factory->QueryInterface(__uuidof(IDXGIFactory5), reinterpret_cast<void**>(&f5)))) {
        BOOL allow = FALSE;
        if (SUCCEEDED(f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow)) && allow)
            tearing_ok = 1;
        f5->Release();
    }
    DXGI_SWAP_CHAIN_DESC1 d = {};
    d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 2;
    d.Scaling = DXGI_SCALING_NONE;
    d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    d.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    d.Flags = tearing_ok ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;
    HRESULT hr = factory->CreateSwapChainForHwnd(dev, g_wnd, &d, nullptr, nullptr, &sc);
    if (FAILED(hr)) {
        d.Scaling = DXGI_SCALING_STRETCH;
        hr = factory->CreateSwapChainForHwnd(dev, g_wnd, &d, nullptr, nullptr, &sc);
    }
    if (SUCCEEDED(hr)) factory->MakeWindowAssociation(g_wnd, DXGI_MWA_NO_ALT_ENTER);
    return hr;
}

HRESULT make_texture(int w, int h) {
    D3D11_TEXTURE2D_DESC d = {};
    d.Width = static_cast<UINT>(w);
    d.Height = static_cast<UINT>(h);
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    HRESULT hr = dev->CreateTexture2D(&d, nullptr, &tex);
    if (FAILED(hr)) return hr;
    tex_w = w;
    tex_h = h;
    return dev->CreateShaderResourceView(tex, nullptr, &srv);
}

// A sampler that cannot be made is only logged: the device then samples with its default state.
void make_samplers(void) {
    D3D11_SAMPLER_DESC d = {};
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    d.MaxLOD = D3D11_FLOAT32_MAX;
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    HRESULT hr = dev->CreateSamplerState(&d, &samp_point);
    if (FAILED(hr)) log_failure("the point sampler", hr);
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    hr = dev->CreateSamplerState(&d, &samp_linear);
    if (FAILED(hr)) log_failure("the linear sampler", hr);
}

// One stage of the shader program; the compiler's first message is logged on failure.
HRESULT compile(pD3DCompile D3DCompile_, const char* entry, const char* target, ID3DBlob** code) {
    ID3DBlob* errors = nullptr;
    HRESULT hr = D3DCompile_(kShader, sizeof kShader - 1, "present", nullptr, nullptr, entry, target, 0, 0, code,
                             &errors);
    if (errors) {
        if (FAILED(hr)) {
            const char* text = static_cast<const char*>(errors->GetBufferPointer());
            vrc_diag("Direct3D 11: compiling %s: %.*s", entry, static_cast<int>(strcspn(text, "\r\n")), text);
        }
        errors->Release();
    }
    return hr;
}

HRESULT make_shaders(void) {
    HMODULE compiler = LoadLibraryA("d3dcompiler_47.dll");
    auto D3DCompile_ = proc_address<pD3DCompile>(compiler, "D3DCompile");
    if (!D3DCompile_) {
        vrc_diag("Direct3D 11: d3dcompiler_47.dll or its D3DCompile is missing");
        return E_FAIL;
    }
    ID3DBlob* vcode = nullptr;
    ID3DBlob* pcode = nullptr;
    HRESULT hr = compile(D3DCompile_, "vs_main", "vs_4_0", &vcode);
    if (SUCCEEDED(hr)) hr = compile(D3DCompile_, "ps_main", "ps_4_0", &pcode);
    if (SUCCEEDED(hr)) {
        dev->CreateVertexShader(vcode->GetBufferPointer(), vcode->GetBufferSize(), nullptr, &vs);
        dev->CreatePixelShader(pcode->GetBufferPointer(), pcode->GetBufferSize(), nullptr, &ps);
        if (!vs || !ps) hr = E_FAIL;
    }
    release(&vcode);
    release(&pcode);
    return hr;
}

}  // namespace

int d3d_init(HWND wnd, int w, int h) {
    g_wnd = wnd;
    const char* lost = getenv("VELOCREST_TEST_D3D_LOST");
    lost_at = lost ? strtol(lost, nullptr, 10) : 0;
    typedef HRESULT(WINAPI * CreateDevice)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                                           UINT, UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
    auto create = proc_address<CreateDevice>(LoadLibraryA("d3d11.dll"), "D3D11CreateDevice");
    if (!create) {
        vrc_diag("Direct3D 11: d3d11.dll or its D3D11CreateDevice is missing");
        return 0;
    }
    static constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                    D3D_FEATURE_LEVEL_10_0};
    HRESULT hr = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, kLevels, 3,
                        D3D11_SDK_VERSION, &dev, nullptr, &ctx);
    if (FAILED(hr)) return init_failed("D3D11CreateDevice", hr);
    IDXGIFactory2* factory = nullptr;
    hr = device_factory(&factory);
    if (FAILED(hr)) return init_failed("the device's DXGI factory", hr);
    hr = make_swap_chain(factory);
    factory->Release();
    if (FAILED(hr)) return init_failed("CreateSwapChainForHwnd", hr);
    hr = make_target();
    if (FAILED(hr)) return init_failed("the back buffer's view", hr);
    hr = make_texture(w, h);
    if (FAILED(hr)) return init_failed("the picture texture", hr);
    make_samplers();
    hr = make_shaders();
    if (FAILED(hr)) return init_failed("the shaders", hr);
    D3D11_BUFFER_DESC b = {};
    b.ByteWidth = sizeof(ShaderParams);
    b.Usage = D3D11_USAGE_DEFAULT;
    b.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    hr = dev->CreateBuffer(&b, nullptr, &cbuf);
    if (FAILED(hr)) return init_failed("the constant buffer", hr);
    return 1;
}

int d3d_tearing_supported(void) { return tearing_ok; }

void d3d_resize(void) {
    // A minimised window has no client area: its buffers are kept for when it comes back.
    RECT rc;
    if (!sc || !GetClientRect(g_wnd, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return;
    release(&rtv);
    ctx->OMSetRenderTargets(0, nullptr, nullptr);
    HRESULT hr = sc->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, tearing_ok ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0);
    if (SUCCEEDED(hr)) hr = make_target();
    if (FAILED(hr)) {
        // Without a view the next present fails, and the host goes on with GDI.
        log_failure("resizing the back buffers", hr);
        release(&rtv);
    }
}

int d3d_present(const uint32_t* pixels, int w, int h, double aspect, int filter, int sync, int vrr) {
    if (!sc || !rtv) return 0;
    RECT rc;
    GetClientRect(g_wnd, &rc);
    if (rc.right - rc.left != bb_w || rc.bottom - rc.top != bb_h) {
        d3d_resize();
        if (!rtv) return 0;
    }
    if (!pixels || w <= 0 || h <= 0 || w > tex_w || h > tex_h) return 0;
    PresentArgs a = host_present_args(aspect, filter, sync);

    Upload up = host_pad_picture(pixels, w, h, tex_w, tex_h, padded);
    D3D11_BOX box = {0, 0, 0, static_cast<UINT>(up.w), static_cast<UINT>(up.h), 1};
    ctx->UpdateSubresource(tex, 0, &box, up.pixels, static_cast<UINT>(up.w) * 4, 0);

    Viewport v = host_viewport(bb_w, bb_h, a.aspect);
    D3D11_VIEWPORT vp = {v.x, v.y, v.w, v.h, 0, 1};
    static constexpr float kBlack[4] = {0, 0, 0, 1};
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    ctx->ClearRenderTargetView(rtv, kBlack);
    ctx->RSSetViewports(1, &vp);

    ShaderParams params = host_shader_params(w, h, tex_w, tex_h, &v, a.filter);
    ctx->UpdateSubresource(cbuf, 0, nullptr, &params, 0, 0);

    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ctx->IASetInputLayout(nullptr);
    ctx->VSSetShader(vs, nullptr, 0);
    ctx->PSSetShader(ps, nullptr, 0);
    ctx->PSSetConstantBuffers(0, 1, &cbuf);
    ctx->PSSetShaderResources(0, 1, &srv);
    ID3D11SamplerState* samplers[2] = {samp_point, samp_linear};
    ctx->PSSetSamplers(0, 2, samplers);
    ctx->Draw(3, 0);

    UINT flags = host_present_tears(a.sync, vrr, tearing_ok) ? DXGI_PRESENT_ALLOW_TEARING : 0;
    HRESULT hr = sc->Present(static_cast<UINT>(a.sync), flags);
    if (lost_at > 0 && ++presents >= lost_at) hr = DXGI_ERROR_DEVICE_REMOVED;
    if (hr == DXGI_STATUS_OCCLUDED) return 2;
    if (FAILED(hr)) {
        log_failure("Present", hr);
        return 0;
    }
    return 1;
}

void d3d_shutdown(void) { release_all(); }
