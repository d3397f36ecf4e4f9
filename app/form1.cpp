// Form1 arrives here.
