// Which link addresses the page lets a click follow. The editor follows a heading link
// ("#id") itself and hands any other address to the window, whose navigation guard gives
// web, mail and telephone addresses to the default application; a script address would run
// in the page with the native channel, so it is never followed.

const SCRIPT_ADDRESS = /^\s*javascript:/i;
const FOLLOWED_ADDRESS = /^(#|https?:\/\/|mailto:|tel:)/i;

export function isScriptAddress(href) {
  return SCRIPT_ADDRESS.test(href);
}

// Whether `href`, written in the Markdown as it is (no entities or escapes), is an address a
// click leads somewhere: a heading link, or a web, mail or telephone address.
export function isFollowedAddress(href) {
  return FOLLOWED_ADDRESS.test(href) && !/[&\\]/.test(href);
}
