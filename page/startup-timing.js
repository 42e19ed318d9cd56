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

export function markDocumentShown() {
  performance.mark('veltrin:document-shown');
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      performance.mark('veltrin:document-painted');
      channel.port1.close();
    };
    channel.port2.postMessage(null);
  });
}
