// The text shown for a failure: a native command rejects with its error string, which is
// shown unchanged; anything else is shown in its text form.
export function errorText(error) {
  return typeof error === 'string' ? error : String(error);
}
