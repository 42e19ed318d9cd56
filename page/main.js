import './style.css';
import './native.js';
