/*
 * Builds the page for an encrypted link and the security policy that belongs to it. The style and
 * script texts are each used twice: html() puts them into the page, and policy() names them by
 * their hash, so both must come from the same constants. The host's part ends with the finished
 * text; from there the script does the work in the browser, from reading the key to showing a
 * picture or a recording. What differs between uploads, the expiry, travels in an attribute of the
 * body, outside the hashed texts.
 */
#include "host/SharePage.h"

#include <QCryptographicHash>

namespace {

// The hash covers each byte between the parentheses, the first and last line breaks included, so
// html() must insert this unchanged. The script later narrows a picture's max-width through the
// element's style property, which the policy permits; a style attribute written into the HTML
// would be blocked.
const QByteArray style = R"(
body { margin: 0; min-height: 100vh; display: flex; flex-direction: column; align-items: center;
  justify-content: center; gap: 16px; background: #1d1f23; color: #e8e8e8;
  font: 15px system-ui, sans-serif; }
img, video { max-width: 96vw; max-height: 80vh; box-shadow: 0 4px 24px #000a; }
a { color: #1d1f23; background: #e8e8e8; padding: 8px 16px; border-radius: 8px;
  text-decoration: none; }
#left { color: #9a9ca0; }
)";

// A key of 43 URL-safe characters is 32 bytes; the '=' added brings it to the 44 that atob()
// decodes. The sealed bytes are a 12-byte nonce, then the ciphertext ending in its tag, so a wrong
// key and altered bytes both fail in decrypt(). scaleOf() snaps to quarters: 5669 pixels per metre
// * 0.0254 / 72 is 1.9999, so scale 2, and a picture 2880 wide shows at 1440; 3780 gives 1.33, too
// far from 1.25, so scale 1. The text must never contain a closing script tag, which would end it
// early.
const QByteArray script = R"(
(async () => {
  const body = document.body;
  const status = document.getElementById('status');
  const fail = (text) => {
    status.textContent = text;
    body.dataset.state = 'error';
    document.title = text;
  };
  const key = location.hash.slice(1);
  if (!/^[A-Za-z0-9_-]{43}$/.test(key))
    return fail("This link has no key, so the picture can't be opened. Ask for the whole link.");
  const raw = Uint8Array.from(atob(key.replace(/-/g, '+').replace(/_/g, '/') + '='),
                              (c) => c.charCodeAt(0));
  let sealed;
  try {
    const reply = await fetch(location.pathname + '?raw=1', { cache: 'no-store' });
    if (!reply.ok) return fail(reply.status === 404 ? 'This link has expired.'
                                                    : "The picture couldn't be fetched.");
    sealed = new Uint8Array(await reply.arrayBuffer());
  } catch (e) {
    return fail("The picture couldn't be fetched.");
  }
  let png;
  try {
    const secret = await crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['decrypt']);
    png = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: sealed.slice(0, 12) }, secret,
                                      sealed.slice(12));
  } catch (e) {
    return fail("The key in this link doesn't open the picture.");
  }
  // Shown at the size it had on the screen it came from: Kelvane records 72 dpi per unit of
  // screen scale in the PNG (pHYs, per metre, before the pixels); other densities show pixel
  // for pixel.
  const scaleOf = (bytes) => {
    const view = new DataView(bytes);
    for (let at = 8, chunks = 0; at + 21 <= view.byteLength && chunks < 64; chunks++) {
      const length = view.getUint32(at);
      const type = String.fromCharCode(view.getUint8(at + 4), view.getUint8(at + 5),
                                       view.getUint8(at + 6), view.getUint8(at + 7));
      if (type === 'IDAT') break;
      if (type === 'pHYs' && length === 9 && view.getUint8(at + 16) === 1) {
        const scale = view.getUint32(at + 8) * 0.0254 / 72;
        const quarter = Math.round(scale * 4) / 4;
        return quarter > 1 && Math.abs(scale - quarter) < 0.02 ? quarter : 1;
      }
      at += 12 + length;
    }
    return 1;
  };
  const shown = (what, width, height) => {
    body.dataset.size = width + 'x' + height;
    body.dataset.state = 'shown';
    status.textContent = '';
    document.title = what + ' ' + width + ' \u00d7 ' + height;
  };
  const offer = (element, address, name) => {
    element.src = address;
    element.hidden = false;
    const download = document.getElementById('download');
    download.href = address;
    download.download = name;
    download.hidden = false;
    countDown();
  };
  // A screen recording is sealed the same way: WebM starts with EBML's mark, MP4 with a box
  // named 'ftyp' after its size.
  const head = new Uint8Array(png.slice(0, 12));
  const webm = head[0] === 0x1a && head[1] === 0x45 && head[2] === 0xdf && head[3] === 0xa3;
  const mp4 = String.fromCharCode(...head.slice(4, 8)) === 'ftyp';
  if (webm || mp4) {
    const type = webm ? 'video/webm' : 'video/mp4';
    const video = document.getElementById('video');
    video.onerror = () => fail("The recording couldn't be played here.");
    video.onloadedmetadata = () => {
      body.dataset.kind = 'video';
      shown('Screen recording', video.videoWidth, video.videoHeight);
    };
    return offer(video, URL.createObjectURL(new Blob([png], { type })),
                 webm ? 'Recording.webm' : 'Recording.mp4');
  }
  const scale = scaleOf(png);
  const picture = document.getElementById('picture');
  picture.onerror = () => fail("The picture couldn't be read.");
  picture.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 1;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    body.dataset.firstPixel = Array.from(context.getImageData(0, 0, 1, 1).data).join(',');
    const width = Math.round(picture.naturalWidth / scale);
    picture.style.maxWidth = 'min(96vw, ' + width + 'px)';
    body.dataset.shownSize = width + 'x' + Math.round(picture.naturalHeight / scale);
    shown('Screenshot', picture.naturalWidth, picture.naturalHeight);
  };
  offer(picture, URL.createObjectURL(new Blob([png], { type: 'image/png' })), 'Screenshot.png');
})();

function countDown() {
  const expires = new Date(document.body.dataset.expires);
  const left = document.getElementById('left');
  const tick = () => {
    const minutes = Math.round((expires - Date.now()) / 60000);
    left.textContent = minutes <= 0 ? 'This link has expired.'
      : minutes < 60 ? 'Deletes in ' + minutes + (minutes === 1 ? ' minute' : ' minutes')
      : 'Deletes in ' + Math.round(minutes / 60) + (Math.round(minutes / 60) === 1 ? ' hour' : ' hours');
  };
  tick();
  setInterval(tick, 30000);
}
)";

// Gives a source expression in the form the policy needs, single quotes included. The browser
// hashes the text it finds between the tags and compares, so a single added space in the page
// would stop that block from working.
QByteArray digest(const QByteArray& text) {
    return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() + "'";
}

}  // namespace

namespace SharePage {

QByteArray policy() {
    // With default-src at 'none', each later source is an exception the script needs: 'self' for
    // its fetch of the sealed bytes, blob: for the object URLs it gives the image and the video.
    // The last three directives don't fall back to default-src, so they have to be named.
    return "default-src 'none'; script-src " + digest(script) + "; style-src " + digest(style) +
           "; connect-src 'self'; img-src blob:; media-src blob:; base-uri 'none'; "
           "form-action 'none'; "
           "frame-ancestors 'none'";
}

QByteArray html(const QDateTime& expires) {
    // The expiry is written in UTC with a final Z, such as 2030-01-02T03:04:05.000Z, so the
    // browser's Date reads the same moment in whatever time zone it runs. The script comes last in
    // the body because it looks elements up by id as soon as it runs. Picture, video and download
    // link stay hidden until the script has an address for them, and the video is muted because
    // browsers commonly refuse to autoplay sound.
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta name=\"referrer\" content=\"no-referrer\"><title>Opening the screenshot…</title>"
           "<style>" +
           style + "</style></head>\n<body data-state=\"opening\" data-expires=\"" +
           expires.toUTC().toString(Qt::ISODateWithMs).toLatin1() +
           "\"><p id=\"status\">Opening the screenshot…</p>"
           "<img id=\"picture\" alt=\"Screenshot\" hidden>"
           "<video id=\"video\" controls autoplay muted loop playsinline hidden></video>"
           "<a id=\"download\" download=\"Screenshot.png\" hidden>Download</a>"
           "<p id=\"left\"></p><script>" +
           script + "</script></body></html>\n";
}

// Both cases get the same words, so the page doesn't tell whether an upload was ever there. It has
// no style or script and so doesn't depend on the hashes.
QByteArray gone() {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Link expired"
           "</title></head><body><p>This link has expired or never existed.</p></body></html>\n";
}

}  // namespace SharePage
