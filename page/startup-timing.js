// Marks on the page's own clock when the first document is on screen, for the start-up
// benchmarks: "veltrin:document-shown" once the first editor holds the document (its text
// is in the DOM and editable), "veltrin:document-painted" once the frame after that has
// been rendered (the first task after the next animation frame). Standard User Timing
// entries: a benchmark reads them with performance.getEntriesByName.
//
// The stages around that are marked as well, so that a benchmark can tell where start-up
// time goes: "veltrin:script-start" when the page's script starts to run,
// "veltrin:script-end" when all of its modules have run, "veltrin:editor-start" when the
// first editor is being built (the startup file has been read by then), and
// "veltrin:page-wired" when the start routine has wired the rest of the page and recorded
// the file as the open document (title, sidebar, watch).
export function markStage(stage) {
  performance.mark(`veltrin:${stage}`);
}

// Runs `task` at the first task after the next animation frame: once that frame has been
// rendered.
function afterNextPaint(task) {
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      task();
      channel.port1.close();
    };
    channel.port2.postMessage(null);
  });
}

// "veltrin:text-painted": the document's first text painted, before the editor when the
// page painted its first screen ahead of it (first-screen.js), or with the editor.
export function markTextPainted() {
  afterNextPaint(() => {
    if (performance.getEntriesByName('veltrin:text-painted').length === 0) performance.mark('veltrin:text-painted');
  });
}

export function markDocumentShown() {
  performance.mark('veltrin:document-shown');
  afterNextPaint(() => {
    performance.mark('veltrin:document-painted');
    if (performance.getEntriesByName('veltrin:text-painted').length === 0) performance.mark('veltrin:text-painted');
  });
}
