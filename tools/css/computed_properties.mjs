// The computed values the capture scripts read, shared so that every corpus compares the same set.
// Properties whose resolved value is the computed value while the element is rendered.
export const PLAIN = [
  'display', 'position', 'box-sizing', 'float', 'min-width', 'min-height', 'max-width', 'max-height',
  'overflow-x', 'overflow-y', 'flex-direction', 'flex-wrap', 'flex-grow', 'flex-shrink', 'flex-basis',
  'align-items', 'align-self', 'align-content', 'justify-content', 'justify-items', 'justify-self',
  'row-gap', 'column-gap', 'order', 'z-index', 'opacity', 'visibility', 'color', 'background-color',
  'background-image', 'border-top-width', 'border-top-style', 'border-top-color', 'border-right-width',
  'border-left-style', 'border-top-left-radius', 'border-bottom-right-radius', 'font-family', 'font-size',
  'font-weight', 'font-style', 'letter-spacing', 'line-height', 'text-align', 'white-space-collapse',
  'text-wrap-mode', 'cursor', 'transform', 'box-shadow', 'outline-width',
];
// Properties that report used values while rendered: read with the whole page hidden, where
// they report computed values.
export const LAYOUT = [
  'width', 'height', 'margin-top', 'margin-right', 'margin-bottom', 'margin-left',
  'padding-top', 'padding-right', 'padding-bottom', 'padding-left', 'top', 'left',
];
